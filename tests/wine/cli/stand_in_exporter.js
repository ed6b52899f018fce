// An exporter on fixed readings, for the checks with a real Prometheus: the volume collector made
// to fail (its list unreadable) and the host collector made slow (a CPU record that takes longer
// than the deadline). Run with the Linux node: `node stand_in_exporter.js PORT DEADLINE_MS`.
'use strict';
const http = require('node:http');
const path = require('node:path');
const { Registry } = require('prom-client');
const { registerMetrics } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'prometheus.js'));
const { CPU, sampleOf, standInMonitor, standInApi } = require('./monitor_stand_in.js');

const [port, deadline] = process.argv.slice(2).map(Number);
const registry = new Registry();
registerMetrics(registry, {
  monitor: standInMonitor(() => ({ ...sampleOf(), volumes: null })),
  api: standInApi({ getCpuInfo: () => new Promise((resolve) => setTimeout(() => resolve(CPU), 60000).unref()) }),
  deadline,
});
const server = http.createServer(async (request, response) => {
  const text = await registry.metrics();
  response.writeHead(200, { 'Content-Type': registry.contentType });
  response.end(text);
});
server.listen(port, '127.0.0.1');
process.on('SIGTERM', () => server.close(() => process.exit(0)));

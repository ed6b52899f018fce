// The OpenTelemetry instruments behind @opentelemetry/exporter-prometheus, for the checks with a
// real Prometheus: registerHostMetrics on the real machine, served by that exporter's own HTTP
// server on 127.0.0.1 or the address given. Run in node.exe under Wine:
// `node opentelemetry_exporter.js PORT [ADDRESS]`; it stops on SIGINT or SIGTERM.
'use strict';
const path = require('node:path');
const { MeterProvider } = require('@opentelemetry/sdk-metrics');
const { PrometheusExporter } = require('@opentelemetry/exporter-prometheus');
const { registerHostMetrics } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'opentelemetry.js'));

const port = Number(process.argv[2]);
const host = process.argv[3] || '127.0.0.1';
const exporter = new PrometheusExporter({ host, port }, (error) => {
  if (error) {
    process.stderr.write(`cannot listen on ${host}:${port}: ${error.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`listening on ${host}:${port}\n`);
});
const provider = new MeterProvider({ readers: [exporter] });
const metrics = registerHostMetrics(provider);
// The exporter's server does not hold the process open (it is unref'd): this timer does.
const alive = setInterval(() => {}, 1 << 30);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    clearInterval(alive);
    metrics.close();
    provider.shutdown().then(() => process.exit(0));
  });
}

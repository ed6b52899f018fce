// `norvane serve`: the Prometheus exporter. An HTTP server on loopback by default that answers
// GET and HEAD of /metrics from a prom-client registry filled through the Promise API, and holds
// its ground against clients that connect and say nothing, or say it slowly: such connections are
// bounded in number and time, and stopping never waits for them.
'use strict';
const http = require('node:http');
const { CommandError } = require('./cli_args.js');
const { createLive, isLoopbackAddress } = require('./live.js');

// Limits suited to a scrape endpoint: a scrape is one small GET that a Prometheus server sends at
// once, every few seconds, over a connection it keeps open between scrapes.
const LIMITS = Object.freeze({
  // The whole request head must arrive within 10 s, the whole request within 15 s.
  headersTimeout: 10000,
  requestTimeout: 15000,
  // A connection kept open after a response, waiting for the next request.
  keepAliveTimeout: 5000,
  // How often the server looks for connections past those times (Node's default is 30 s, so a
  // silent connection would stay well beyond its header time).
  checkInterval: 1000,
  // Connections at once; Node drops any beyond.
  maxConnections: 256,
  // Connections that have not yet sent a whole request head. A newer one pushes the oldest out,
  // so that connections that say nothing cannot crowd out a scraper, which sends its request at
  // once.
  maxSilent: 32,
  // After SIGINT or SIGTERM, requests in flight have this long to be answered.
  stopGrace: 2000,
});

// The path of a request, without its query. A request in absolute form ("GET http://host/metrics",
// as a client that takes the exporter for a proxy sends it) names the same resource as its path.
// Not through new URL(): a request for "//" would make it throw.
function requestPath(target) {
  const text = String(target);
  const absolute = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/[^/?#]*/.exec(text);
  const rest = absolute ? text.slice(absolute[0].length) || '/' : text;
  return rest.split(/[?#]/)[0] || '/';
}

function sender(request, response) {
  return (status, type, body, headers = {}) => {
    response.writeHead(status, {
      'Content-Type': type,
      'Content-Length': Buffer.byteLength(body),
      'X-Content-Type-Options': 'nosniff',
      ...headers,
    });
    response.end(request.method === 'HEAD' ? undefined : body);
  };
}

function handle(registry, live, request, response) {
  const send = sender(request, response);
  const pathname = requestPath(request.url);
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    send(405, 'text/plain; charset=utf-8', 'Method not allowed\n', { Allow: 'GET, HEAD' });
  } else if (pathname === '/metrics') {
    registry.metrics().then(
      (text) => send(200, registry.contentType, text),
      (error) => send(500, 'text/plain; charset=utf-8', `Collection failed: ${error && error.message}\n`),
    );
  } else if (live && live.serves(pathname)) {
    // The live page and its endpoints (live.js).
    live.handle(request, response, pathname);
  } else {
    send(404, 'text/plain; charset=utf-8', 'Not found: the metrics are at /metrics\n');
  }
}

// The exporter's HTTP server for `registry`, not yet listening; `limits` replaces some of
// LIMITS (the tests shorten the times), `live` is the live page's handler (live.js), if any.
// stop() ends it: it takes no new connection, ends the live streams, the silent and the idle
// connections at once and the rest after the grace time, and resolves when all are gone.
function createExporter(registry, limits = {}, { live } = {}) {
  const l = { ...LIMITS, ...limits };
  const server = http.createServer({ connectionsCheckingInterval: l.checkInterval }, (request, response) =>
    handle(registry, live, request, response),
  );
  server.headersTimeout = l.headersTimeout;
  server.requestTimeout = l.requestTimeout;
  server.keepAliveTimeout = l.keepAliveTimeout;
  server.maxConnections = l.maxConnections;

  const sockets = new Set(); // every open connection
  const silent = new Set(); // those whose request head has not arrived, oldest first
  let stopping = false;
  server.on('connection', (socket) => {
    if (stopping) {
      socket.destroy();
      return;
    }
    sockets.add(socket);
    silent.add(socket);
    socket.once('close', () => {
      sockets.delete(socket);
      silent.delete(socket);
    });
    if (silent.size > l.maxSilent) {
      const oldest = silent.values().next().value;
      silent.delete(oldest);
      oldest.destroy();
    }
  });
  server.on('request', (request) => silent.delete(request.socket));
  // A client that goes away mid-request is its own affair, not the exporter's.
  server.on('clientError', (error, socket) => socket.destroy());

  function stop() {
    stopping = true;
    if (live) live.close();
    const closed = new Promise((resolve) => server.close(() => resolve()));
    // Node's close() waits for every connection and no longer times out the silent ones.
    for (const socket of silent) socket.destroy();
    if (typeof server.closeIdleConnections === 'function') server.closeIdleConnections();
    const grace = setTimeout(() => {
      for (const socket of sockets) socket.destroy();
    }, l.stopGrace);
    return closed.finally(() => clearTimeout(grace));
  }
  return { server, stop, sockets };
}

function loadRegistry(api, { collectors, top } = {}) {
  const { registerMetrics, loadPromClient } = require('./prometheus.js');
  let promClient;
  try {
    promClient = loadPromClient();
  } catch (error) {
    if (error.code === 'ERR_NORVANE_PROM_CLIENT_MISSING') throw new CommandError(error.message);
    throw error;
  }
  const registry = new promClient.Registry();
  const processes = top === undefined ? undefined : { top };
  registerMetrics(registry, {
    api,
    ...(processes && { processes }),
    ...(collectors && { collectors: processes ? [...collectors, 'processes'] : collectors }),
  });
  return registry;
}

// Serves until SIGINT or SIGTERM, then resolves with the exit code.
async function serve(options, io, api) {
  const registry = loadRegistry(api, options);
  const live = createLive({ createMonitor: io.createMonitor, loopbackOnly: isLoopbackAddress(options.host) });
  const exporter = createExporter(registry, {}, { live });
  const { server } = exporter;
  await new Promise((resolve, reject) => {
    server.once('error', (error) =>
      reject(new CommandError(`cannot listen on ${options.host}:${options.port}: ${error.code || error.message}`)),
    );
    server.listen(options.port, options.host, resolve);
  });
  const { address, port } = server.address();
  const shown = address.includes(':') ? `[${address}]` : address;
  io.stdout.write(`norvane: serving metrics on http://${shown}:${port}/metrics\n`);
  io.stdout.write(`norvane: live page on http://${shown}:${port}/\n`);
  const signal = await new Promise((resolve) => {
    const stop = (name) => {
      process.removeListener('SIGINT', stop);
      process.removeListener('SIGTERM', stop);
      resolve(name);
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  });
  io.stdout.write(`norvane: ${signal}, stopping\n`);
  await exporter.stop();
  return 0;
}

module.exports = { LIMITS, createExporter, requestPath, serve };

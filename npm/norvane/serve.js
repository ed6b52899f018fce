// `norvane serve`: the Prometheus exporter. An HTTP server on loopback by default that answers
// GET and HEAD of /metrics from a prom-client registry filled through the Promise API, only for
// the Host names it is told to (hostAllowed), and holds its ground against clients that connect
// and say nothing, say it slowly, or hold every connection: such connections are bounded in
// number and time (serve_connections.js), and stopping never waits for them.
'use strict';
const http = require('node:http');
const { CommandError } = require('./cli_args.js');
const { createLive } = require('./live.js');
const { sendText } = require('./http_send.js');
const { keepConnections } = require('./serve_connections.js');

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
  // Connections at once; a new one beyond makes room by closing an idle one
  // (serve_connections.js).
  maxConnections: 256,
  // Connections that have not yet sent a whole request head. A newer one pushes an older out,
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

// Names a server bound to loopback answers to, with any port: those a scraper or a browser on
// this machine sends. Any other name may be a web site whose name an attacker points at
// 127.0.0.1 (DNS rebinding), through which any page the user visits could read the metrics and
// the live page: host name, Windows build, volumes, interfaces, process names.
const LOOPBACK_NAME = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\])$/;

function isLoopbackAddress(host) {
  return host === 'localhost' || host === '::1' || /^127(?:\.\d{1,3}){3}$/.test(host);
}

// Whether a request whose Host header is `host` is answered: `allowed` is '*' (any name) or the
// names accepted beside the loopback ones. A request without Host is answered: HTTP/1.0 allows
// that (Node refuses it from HTTP/1.1 clients), and a browser always sends one, so a rebound
// name cannot come this way.
function hostAllowed(host, allowed) {
  if (allowed === '*' || host === undefined) return true;
  const m = /^(\[[^\]]*\]|[^:[\]]*)(?::\d{0,5})?$/.exec(String(host));
  if (!m) return false;
  const name = m[1].toLowerCase();
  return LOOPBACK_NAME.test(name) || allowed.includes(name);
}

function handle(registry, live, allowedHosts, request, response) {
  const pathname = requestPath(request.url);
  if (!hostAllowed(request.headers.host, allowedHosts)) {
    const names = ['localhost', '127.0.0.1', '[::1]', ...allowedHosts].join(', ');
    sendText(request, response, 403, `This server answers only requests for ${names} (norvane serve --allow-host)\n`);
  } else if (request.method !== 'GET' && request.method !== 'HEAD') {
    sendText(request, response, 405, 'Method not allowed\n', { Allow: 'GET, HEAD' });
  } else if (pathname === '/metrics') {
    registry.metrics().then(
      (text) => sendText(request, response, 200, text, { 'Content-Type': registry.contentType }),
      (error) => sendText(request, response, 500, `Collection failed: ${error && error.message}\n`),
    );
  } else if (live && live.serves(pathname)) {
    // The live page and its endpoints (live.js).
    live.handle(request, response, pathname);
  } else {
    sendText(request, response, 404, 'Not found: the metrics are at /metrics\n');
  }
}

// The exporter's HTTP server for `registry`, not yet listening; `limits` replaces some of
// LIMITS (the tests shorten the times), `live` is the live page's handler (live.js), if any, and
// `allowedHosts` the Host names answered beside the loopback ones ('*': any; hostAllowed()).
// stop() ends it: it takes no new connection, ends the live streams, the silent and the idle
// connections at once and the rest after the grace time, and resolves when all are gone.
function createExporter(registry, limits = {}, { live, allowedHosts = [] } = {}) {
  const l = { ...LIMITS, ...limits };
  const server = http.createServer({ connectionsCheckingInterval: l.checkInterval }, (request, response) =>
    handle(registry, live, allowedHosts, request, response),
  );
  server.headersTimeout = l.headersTimeout;
  server.requestTimeout = l.requestTimeout;
  server.keepAliveTimeout = l.keepAliveTimeout;
  // Node's own bound drops a new connection when the server is full; keepConnections makes room
  // for it instead.
  const connections = keepConnections(server, l, (request) => requestPath(request.url) === '/metrics');
  // A client that goes away mid-request is its own affair, not the exporter's.
  server.on('clientError', (error, socket) => socket.destroy());

  function stop() {
    if (live) live.close();
    const closed = new Promise((resolve) => server.close(() => resolve()));
    // Node's close() waits for every connection and no longer times out the silent ones.
    connections.refuse();
    if (typeof server.closeIdleConnections === 'function') server.closeIdleConnections();
    const grace = setTimeout(() => connections.closeAll(), l.stopGrace);
    return closed.finally(() => clearTimeout(grace));
  }
  return { server, stop, sockets: connections.sockets, limits: l };
}

function loadRegistry(api, { collectors, top, services } = {}) {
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
    ...(services && { services }),
    ...(collectors && {
      collectors: [...collectors.filter((c) => !(services && c === 'services')), ...(processes ? ['processes'] : []), ...(services ? ['services'] : [])],
    }),
  });
  return registry;
}

// Serves until SIGINT or SIGTERM, then resolves with the exit code.
async function serve(options, io, api) {
  const registry = loadRegistry(api, options);
  const live = createLive({ createMonitor: io.createMonitor });
  // Bound beyond loopback, the names answered are the user's to choose: by default any, as a
  // scraper elsewhere may name this machine in ways it cannot know (README, --allow-host).
  const allowedHosts = options.allowHost || (isLoopbackAddress(options.host) ? [] : '*');
  const exporter = createExporter(registry, {}, { live, allowedHosts });
  const { server } = exporter;
  await new Promise((resolve, reject) => {
    server.once('error', (error) => {
      live.close();
      reject(new CommandError(`cannot listen on ${options.host}:${options.port}: ${error.code || error.message}`));
    });
    server.listen(options.port, options.host, resolve);
  });
  // The live page's chart history is kept from here on, pages open or not (live.js), unless
  // --no-history asked for sampling only while a page is open.
  if (options.history !== false) live.start();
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

module.exports = { LIMITS, createExporter, requestPath, hostAllowed, isLoopbackAddress, serve };

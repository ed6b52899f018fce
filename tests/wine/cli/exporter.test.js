// The exporter's HTTP side: what each path and method answers, and how it holds its ground
// against clients that connect and say nothing, say it slowly, or keep a scrape waiting: such
// connections are closed after bounded times, cannot crowd out a scraper, and never hold up the
// stop after SIGINT. Every client is on loopback and destroyed when its test ends; every wait has
// a bound.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const net = require('node:net');
const path = require('node:path');
const http = require('node:http');
const { Registry } = require('prom-client');
const { PACKAGE_DIR, RECORDS, runCommand, parseExposition, standInApi, within, startServe } = require('./cli_support.js');

const { registerMetrics } = require(path.join(PACKAGE_DIR, 'prometheus.js'));
const { createExporter, requestPath, hostAllowed } = require(path.join(PACKAGE_DIR, 'serve.js'));
const { connectionToClose } = require(path.join(PACKAGE_DIR, 'serve_connections.js'));

function get(port, pathname, method = 'GET', headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: pathname, method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () =>
        resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString() }),
      );
    });
    request.on('error', reject);
    request.end();
  });
}

// Raw clients, each remembered so that the test can end them all whatever happens.
function clients() {
  const all = [];
  const closings = new Map();
  return {
    all,
    // Resolves when the socket has closed.
    closed: (socket) => closings.get(socket),
    allClosed: (sockets) => Promise.all(sockets.map((socket) => closings.get(socket))),
    // Connects and then writes `text` (nothing when empty); resolves once connected.
    open(port, text = '') {
      const socket = net.connect(port, '127.0.0.1');
      socket.on('error', () => {});
      // Reading, so that the server's end of the connection is seen.
      socket.resume();
      closings.set(socket, new Promise((resolve) => socket.once('close', resolve)));
      all.push(socket);
      return new Promise((resolve) => {
        socket.once('connect', () => {
          if (text) socket.write(text);
          resolve(socket);
        });
        socket.once('close', () => resolve(socket));
      });
    },
    end() {
      for (const socket of all) socket.destroy();
    },
  };
}

// The next whole response on `socket` (raw, reading): its status line and body; rejects if the
// connection closes first.
function responseOn(socket) {
  return new Promise((resolve, reject) => {
    let data = Buffer.alloc(0);
    const onData = (chunk) => {
      data = Buffer.concat([data, chunk]);
      const end = data.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = data.subarray(0, end).toString();
      const length = Number((/\r\ncontent-length: *(\d+)/i.exec(head) || [])[1] || 0);
      if (data.length < end + 4 + length) return;
      done();
      resolve({ status: Number(head.split(' ')[1]), body: data.subarray(end + 4, end + 4 + length).toString() });
    };
    const onClose = () => {
      done();
      reject(new Error(`the connection closed before a whole response: ${JSON.stringify(data.toString())}`));
    };
    const done = () => {
      socket.removeListener('data', onData);
      socket.removeListener('close', onClose);
    };
    socket.on('data', onData);
    socket.once('close', onClose);
  });
}

// `norvane serve --port 0` run by main(), with the real Promise API unless `api` is given.
const serveMetrics = (api) =>
  startServe(api ? { api } : {}, /serving metrics on http:\/\/127\.0\.0\.1:(\d+)\/metrics/);

test('norvane serve: /metrics in the registry format, a page at /, 404 and 405 elsewhere, stops on SIGINT', async () => {
  const exporter = await serveMetrics();
  try {
    const { port } = exporter;
    const metrics = await get(port, '/metrics');
    assert.strictEqual(metrics.status, 200);
    assert.strictEqual(metrics.headers['content-type'], Registry.PROMETHEUS_CONTENT_TYPE);
    const own = new Registry();
    registerMetrics(own);
    const families = [...parseExposition(metrics.body).keys()];
    assert.deepStrictEqual(families, [...parseExposition(await own.metrics()).keys()]);
    assert.ok(families.length > 20, `${families}`);
    const page = await get(port, '/');
    assert.strictEqual(page.status, 200);
    assert.match(page.headers['content-type'], /^text\/html/);
    assert.match(page.body, /<a href="\/metrics">/);
    const head = await get(port, '/metrics', 'HEAD');
    assert.strictEqual(head.status, 200);
    assert.strictEqual(head.body, '');
    for (const pathname of ['/metric', '/metrics/x', '/favicon.ico', '//', '//metrics', '/%zz']) {
      assert.strictEqual((await get(port, pathname)).status, 404, pathname);
    }
    assert.strictEqual((await get(port, '/metrics?name[]=norvane_cpu_usage_ratio')).status, 200, 'a query is ignored');
    // A request in absolute form, as sent to a proxy, names the same resource.
    const absolute = await get(port, `http://127.0.0.1:${port}/metrics`);
    assert.strictEqual(absolute.status, 200);
    assert.deepStrictEqual([...parseExposition(absolute.body).keys()], families);
    const post = await get(port, '/metrics', 'POST');
    assert.strictEqual(post.status, 405);
    assert.strictEqual(post.headers.allow, 'GET, HEAD');

    // A second exporter on the same port cannot start: one line, exit 1.
    const busy = await runCommand(['serve', '--port', String(port)]);
    assert.strictEqual(busy.code, 1);
    assert.match(busy.stderr, new RegExp(`^norvane: cannot listen on 127\\.0\\.0\\.1:${port}: EADDRINUSE\\n$`));

    assert.strictEqual(await exporter.stop(), 0);
    assert.match(exporter.output(), /SIGINT, stopping/);
    // Nothing answers any more (Wine resets the connection where Windows refuses it).
    await assert.rejects(get(port, '/metrics'), (error) => ['ECONNREFUSED', 'ECONNRESET'].includes(error.code));
  } finally {
    await exporter.stop('SIGTERM');
  }
});

test('the request path: absolute form as its path, query and fragment left out', () => {
  const cases = [
    ['/metrics', '/metrics'],
    ['/metrics?x=1', '/metrics'],
    ['http://127.0.0.1:9182/metrics', '/metrics'],
    ['HTTP://host/metrics?a', '/metrics'],
    ['http://127.0.0.1:9182', '/'],
    ['http://127.0.0.1:9182?x', '/'],
    ['//metrics', '//metrics'],
    ['*', '*'],
    ['', '/'],
  ];
  for (const [target, expected] of cases) assert.strictEqual(requestPath(target), expected, target);
});

test('SIGINT stops the exporter within its grace time, whatever its clients hold open', async () => {
  // A scrape whose collection never ends, and clients that send nothing, half a request head, or
  // a head and then never the body it announced.
  const { api } = standInApi({ ...RECORDS, getCpuInfo: () => new Promise(() => {}) });
  const exporter = await serveMetrics(api);
  const raw = clients();
  try {
    const { port } = exporter;
    for (let i = 0; i < 20; i += 1) await raw.open(port);
    await raw.open(port, 'GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n');
    await raw.open(port, 'POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc');
    const scrape = await raw.open(port, 'GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    let answered = '';
    scrape.on('data', (chunk) => (answered += chunk));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.strictEqual(answered, '', 'the scrape is still being collected');
    assert.strictEqual(await exporter.stop(), 0);
    assert.match(exporter.output(), /SIGINT, stopping\n$/);
    await within(10, 'every client connection closed', raw.allClosed(raw.all));
  } finally {
    raw.end();
    await exporter.stop('SIGTERM');
  }
});

// An exporter of fixed records on a loopback port with some limits changed.
async function exporterOn(limits) {
  const registry = new Registry();
  registerMetrics(registry, { api: standInApi(RECORDS).api });
  const exporter = createExporter(registry, limits);
  await new Promise((resolve) => exporter.server.listen(0, '127.0.0.1', resolve));
  return { ...exporter, port: exporter.server.address().port };
}

test('connections that send no whole request head are closed after the head time', async () => {
  const exporter = await exporterOn({ headersTimeout: 1000, requestTimeout: 2000, checkInterval: 250 });
  const raw = clients();
  try {
    const { port } = exporter;
    const silent = [];
    for (let i = 0; i < 10; i += 1) silent.push(await raw.open(port));
    // One that keeps sending its head a byte at a time and never finishes it.
    const head = `GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ${'a'.repeat(1000)}`;
    const drip = await raw.open(port);
    let sent = 0;
    const dripping = setInterval(() => {
      if (!drip.destroyed && sent < head.length) drip.write(head[sent++]);
    }, 50);
    try {
      await within(20, 'silent and slow connections closed', raw.allClosed([...silent, drip]));
    } finally {
      clearInterval(dripping);
    }
    assert.ok(sent < head.length, 'closed before the slow head was done');
    const scrape = await get(port, '/metrics');
    assert.strictEqual(scrape.status, 200);
  } finally {
    raw.end();
    await within(30, 'stop', exporter.stop());
  }
});

test('many silent connections cannot crowd out a scrape: the oldest make room', async () => {
  const exporter = await exporterOn({ maxSilent: 8 });
  const raw = clients();
  try {
    const { port } = exporter;
    for (let i = 0; i < 200; i += 1) await raw.open(port);
    const scrape = await within(30, 'a scrape among silent connections', get(port, '/metrics'));
    assert.strictEqual(scrape.status, 200);
    assert.ok(parseExposition(scrape.body).size > 20);
    // All but the newest few were closed by the server.
    await within(30, 'the oldest silent connections closed', raw.allClosed(raw.all.slice(0, 190)));
    assert.ok(exporter.sockets.size <= 9, `${exporter.sockets.size} connections open`);
    assert.strictEqual(exporter.limits.maxConnections, 256);
    assert.strictEqual(exporter.server.headersTimeout, 10000);
  } finally {
    raw.end();
    await within(30, 'stop', exporter.stop());
  }
});

test('bound to loopback, every path answers only the names of loopback: a rebound DNS name gets 403', async () => {
  const exporter = await serveMetrics();
  const raw = clients();
  try {
    const { port } = exporter;
    for (const pathname of ['/metrics', '/', '/api/sample', '/nothing']) {
      for (const host of ['evil.example', `evil.example:${port}`, `127.0.0.1.evil.example:${port}`, `localhost.evil.example`, `[::2]:${port}`]) {
        const refused = await get(port, pathname, 'GET', { Host: host });
        assert.strictEqual(refused.status, 403, `${pathname} for ${host}`);
        assert.doesNotMatch(refused.body, /norvane_|"cpu"/, `${pathname} for ${host}: nothing of the machine`);
      }
    }
    // What a scraper or browser on this machine sends, with or without the port.
    for (const host of [`127.0.0.1:${port}`, `localhost:${port}`, `LocalHost:${port}`, `[::1]:${port}`, '127.0.0.1', 'localhost']) {
      const scrape = await get(port, '/metrics', 'GET', { Host: host });
      assert.strictEqual(scrape.status, 200, host);
      assert.ok(parseExposition(scrape.body).size > 20, host);
    }
    // An HTTP/1.0 scraper may send no Host: a browser always does, so no rebound name comes so.
    const old = await raw.open(port, 'GET /metrics HTTP/1.0\r\n\r\n');
    assert.strictEqual((await responseOn(old)).status, 200);
  } finally {
    raw.end();
    await exporter.stop('SIGTERM');
  }
});

test('which Host names are answered: loopback ones, those allowed, or any', () => {
  const cases = [
    // host, allowed, answered
    ['127.0.0.1:19182', [], true],
    ['127.3.4.5', [], true],
    ['LOCALHOST:19182', [], true],
    ['[::1]:19182', [], true],
    [undefined, [], true],
    ['evil.example:19182', [], false],
    ['localhost.evil.example', [], false],
    ['127.0.0.1.nip.io:19182', [], false],
    ['[::1].evil.example', [], false],
    ['localhost:19182:1', [], false],
    ['', [], false],
    ['win-host-1:19182', ['win-host-1'], true],
    ['Win-Host-1', ['win-host-1'], true],
    ['win-host-1.evil.example', ['win-host-1'], false],
    ['[fe80::1]:19182', ['[fe80::1]'], true],
    ['evil.example', '*', true],
  ];
  for (const [host, allowed, answered] of cases) assert.strictEqual(hostAllowed(host, allowed), answered, `${host} with ${allowed}`);
});

test('an exporter told which names to answer answers those and loopback\'s only; told any, any', async () => {
  for (const [allowedHosts, answers] of [
    [['win-host-1'], { 'win-host-1:9': 200, 'localhost:9': 200, 'evil.example:9': 403 }],
    ['*', { 'win-host-1:9': 200, 'evil.example:9': 200 }],
  ]) {
    const registry = new Registry();
    registerMetrics(registry, { api: standInApi(RECORDS).api });
    const exporter = createExporter(registry, {}, { allowedHosts });
    await new Promise((resolve) => exporter.server.listen(0, '127.0.0.1', resolve));
    try {
      for (const [host, status] of Object.entries(answers)) {
        assert.strictEqual((await get(exporter.server.address().port, '/metrics', 'GET', { Host: host })).status, status, `${host} with ${allowedHosts}`);
      }
    } finally {
      await within(30, 'stop', exporter.stop());
    }
  }
});

test('keep-alive clients holding every connection cannot starve a scrape: a full server closes an idle one', async () => {
  // Each filler has asked for something cheap and keeps its connection, as a busy client that
  // asks again every few seconds, within the keep-alive time, does.
  const exporter = await exporterOn({ maxConnections: 8, keepAliveTimeout: 60000 });
  const raw = clients();
  try {
    const { port } = exporter;
    const ask = async (text) => {
      const socket = await raw.open(port, text);
      return { socket, answer: await responseOn(socket) };
    };
    const scraper = await ask('GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    assert.strictEqual(scraper.answer.status, 200);
    const fillers = [];
    for (let i = 0; i < 20; i += 1) {
      const filler = await ask('GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
      assert.strictEqual(filler.answer.status, 404, `filler ${i}`);
      fillers.push(filler.socket);
    }
    // The oldest idle fillers made room; the scraper's connection, which asked for /metrics, stayed.
    await within(30, 'the oldest fillers closed', raw.allClosed(fillers.slice(0, 13)));
    assert.ok(exporter.sockets.size <= 8, `${exporter.sockets.size} connections open`);
    assert.ok(!scraper.socket.destroyed, 'the scraper kept its connection');
    scraper.socket.write('GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    assert.strictEqual((await responseOn(scraper.socket)).status, 200);
    // A scraper that connects afresh gets through too.
    const fresh = await within(30, 'a fresh scrape', get(port, '/metrics'));
    assert.strictEqual(fresh.status, 200);
  } finally {
    raw.end();
    await within(30, 'stop', exporter.stop());
  }
});

test('the connection a full server closes: an idle one, not a scraper\'s, of the client holding most, idle longest', () => {
  const c = (name, address, state, since, scraper = false) => ({ name, address, state, since, scraper });
  const cases = [
    // Only idle connections are closed: one in the middle of a request is left alone.
    [[c('busy', 'a', 'busy', 1), c('idle', 'a', 'idle', 2)], 'idle', 'idle'],
    [[c('busy', 'a', 'busy', 1), c('silent', 'a', 'silent', 2)], 'idle', undefined],
    // A connection that has asked for /metrics goes last.
    [[c('scraper', 'a', 'idle', 1, true), c('other', 'a', 'idle', 2)], 'idle', 'other'],
    [[c('scraper', 'a', 'idle', 1, true), c('busy', 'a', 'busy', 2)], 'idle', 'scraper'],
    // Fair shares: the client with the most connections gives one up, whoever has waited longest.
    [[c('lone', 'b', 'idle', 1), c('many1', 'a', 'idle', 3), c('many2', 'a', 'idle', 2), c('many3', 'a', 'busy', 4)], 'idle', 'many2'],
    [[c('scrape-b', 'b', 'idle', 1, true), c('a1', 'a', 'busy', 2), c('a2', 'a', 'idle', 3)], 'idle', 'a2'],
    // Among equals, the one idle longest.
    [[c('newer', 'a', 'idle', 5), c('older', 'b', 'idle', 4)], 'idle', 'older'],
    // Silent connections: of the client holding the most, the oldest.
    [[c('b-old', 'b', 'silent', 1), c('a-new', 'a', 'silent', 3), c('a-old', 'a', 'silent', 2)], 'silent', 'a-old'],
  ];
  for (const [connections, state, expected] of cases) {
    const chosen = connectionToClose(connections, state);
    assert.strictEqual(chosen && chosen.name, expected, JSON.stringify(connections));
  }
});

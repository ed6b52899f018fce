// The live page's endpoints in `norvane serve`: what each path and method answers, the sample
// as the page gets it, one sampling loop shared by every stream and stopped with the last, the
// bound on streams, a client that goes away mid-stream leaving nothing running, and the stop
// ending the streams. The page's samples come from the stand-in monitor of sample_sequence.js, so
// each figure is known. Every client is on loopback and destroyed when its test ends; every wait
// has a bound.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const path = require('node:path');
const { Registry } = require('prom-client');
const { PACKAGE_DIR, RECORDS, standInApi, within, startServe } = require('./cli_support.js');
const sequence = require('./sample_sequence.js');

const { createExporter } = require(path.join(PACKAGE_DIR, 'serve.js'));
const { LIVE_LIMITS, createLive, pageSample, chartPoint } = require(path.join(PACKAGE_DIR, 'live.js'));

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, seconds, probe) {
  return within(seconds, what, (async () => {
    for (;;) {
      const value = probe();
      if (value) return value;
      await pause(20);
    }
  })());
}

function request(port, pathname, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const r = http.request({ host: '127.0.0.1', port, path: pathname, method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString() }));
    });
    r.on('error', reject);
    r.end();
  });
}

// An event stream read as it comes: its answer's status, the events so far, and whether the
// server ended it cleanly (a complete response) or cut it off.
function stream(port, headers = {}) {
  const s = { status: undefined, events: [], ended: false, aborted: false, request: undefined, response: undefined };
  s.opened = new Promise((resolve, reject) => {
    s.request = http.get({ host: '127.0.0.1', port, path: '/api/events', headers, agent: false }, (response) => {
      s.status = response.statusCode;
      s.response = response;
      s.headers = response.headers;
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => {
        text += chunk;
        let end;
        while ((end = text.indexOf('\n\n')) >= 0) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          const data = block.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6));
          if (data.length > 0) s.events.push(JSON.parse(data.join('\n')));
        }
      });
      response.on('end', () => {
        s.ended = true;
      });
      response.on('aborted', () => {
        s.aborted = true;
      });
      response.on('error', () => {
        s.aborted = true;
      });
      resolve(s);
    });
    s.request.on('error', (error) => {
      s.aborted = true;
      reject(error);
    });
  });
  s.destroy = () => s.request.destroy();
  return s;
}

// The exporter with a live page on a stand-in monitor, as serve.js builds it; `limits` for the
// page. The monitor answers with sample_sequence's samples, `delay` ms each.
async function liveOn(limits = {}, { delay = 0 } = {}) {
  const monitor = sequence.createMonitor();
  const plain = monitor.sample;
  monitor.sample = async () => {
    if (delay) await pause(delay);
    return plain();
  };
  const live = createLive({ createMonitor: () => monitor, limits });
  const registry = new Registry();
  const exporter = createExporter(registry, {}, { live });
  await new Promise((resolve) => exporter.server.listen(0, '127.0.0.1', resolve));
  return { ...exporter, live, monitor, port: exporter.server.address().port };
}

// `norvane serve --port 0` run by main() with the stand-in monitor for its page.
async function serveLive() {
  const monitor = sequence.createMonitor();
  const io = { api: standInApi(RECORDS).api, createMonitor: () => monitor };
  return { ...(await startServe(io, /live page on http:\/\/127\.0\.0\.1:(\d+)\//)), monitor };
}

test('the sample as the page gets it: top\'s figures, the busiest processes first, absent figures left out', () => {
  const sample = sequence.sampleAt(3);
  const shaped = pageSample(sample, 4);
  assert.deepStrictEqual(Object.keys(shaped), ['time', 'interval', 'cpu', 'memory', 'volumes', 'disks', 'interfaces', 'network', 'processCount', 'processes']);
  // Each interface with its kind, and the machine's traffic as the monitor sums it (the physical
  // adapter's only: the virtual adapter over it and the tunnel would count its traffic again).
  assert.deepStrictEqual(
    shaped.interfaces.map((n) => [n.name, n.kind]),
    sample.interfaces.map((n) => [n.name, n.kind]),
  );
  assert.deepStrictEqual(shaped.network, { interfaces: 1, receivedBytesPerSecond: 1e6, sentBytesPerSecond: 5e5 });
  assert.strictEqual(shaped.cpu.usage, sample.cpu.usage);
  assert.deepStrictEqual(shaped.cpu.processors, sample.cpu.processors.map((p) => ({ cpu: p.cpu, usage: p.usage })));
  assert.deepStrictEqual(shaped.processes.map((p) => p.pid), [1200, 2048, 3100, 388]);
  assert.strictEqual(shaped.processCount, sample.processes.length);
  assert.deepStrictEqual(shaped.processes[0], {
    pid: 1200,
    name: 'busy-loop.exe',
    cpuUsage: 97,
    workingSet: 20 * 2 ** 20 + 3 * 4096,
    threads: 1,
    handles: 40,
    readBytesPerSecond: 1000,
    writeBytesPerSecond: 500,
    pageFaults: undefined,
  });
  const json = JSON.parse(JSON.stringify(shaped));
  assert.ok(!('swapTotal' in json.memory), 'no swap in the sample, none in the JSON');
  // A process new since the previous reading has no CPU share: it stays absent and sorts last.
  const fresh = { ...sample, processes: [{ ...sample.processes[0], pid: 7, cpuUsage: undefined }, ...sample.processes.slice(1)] };
  const order = pageSample(fresh).processes.map((p) => p.pid);
  assert.strictEqual(order[order.length - 1], 7);
  assert.ok(!('cpuUsage' in JSON.parse(JSON.stringify(pageSample(fresh))).processes.at(-1)));
});

test('norvane serve: the page, the sample and the stream by GET and HEAD; 404 and 405 elsewhere; other hosts refused', async () => {
  const serve = await serveLive();
  try {
    const { port } = serve;
    const page = await request(port, '/');
    assert.strictEqual(page.status, 200);
    assert.strictEqual(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.strictEqual(page.headers['x-content-type-options'], 'nosniff');
    const csp = page.headers['content-security-policy'];
    assert.match(csp, /(^|; )default-src 'none'(;|$)/);
    assert.match(csp, /(^|; )script-src 'sha256-[A-Za-z0-9+/]+=*'(;|$)/, 'the page\'s one script, by its hash');
    assert.match(csp, /(^|; )connect-src 'self'(;|$)/);
    assert.doesNotMatch(csp, /unsafe-inline|unsafe-eval|https?:/);
    assert.match(page.body, /<a href="\/metrics">/);
    assert.strictEqual((page.body.match(/<script\b/g) || []).length, 1);
    assert.doesNotMatch(page.body, /<script[^>]+src=|<link[^>]+href=|https?:\/\//, 'nothing fetched from elsewhere');
    // The script's hash is that of the script the page holds.
    const script = /<script>([\s\S]*)<\/script>/.exec(page.body)[1];
    const digest = require('node:crypto').createHash('sha256').update(script).digest('base64');
    assert.ok(csp.includes(`'sha256-${digest}'`), csp);

    const sample = await request(port, '/api/sample');
    assert.strictEqual(sample.status, 200);
    assert.strictEqual(sample.headers['content-type'], 'application/json; charset=utf-8');
    assert.strictEqual(sample.headers['cache-control'], 'no-store');
    const body = JSON.parse(sample.body);
    const { history, ...shaped } = body;
    // serve samples from its start, pages or not: the sample is the latest taken, and the history
    // every one since the first, in order.
    const n = (Date.parse(shaped.time) - Date.UTC(2026, 11, 21, 6, 0, 0)) / 1000;
    assert.ok(n >= 1 && n <= serve.monitor.calls.sample, `sample ${n} of ${serve.monitor.calls.sample}`);
    assert.deepStrictEqual(shaped, JSON.parse(JSON.stringify(pageSample(sequence.sampleAt(n)))));
    assert.deepStrictEqual(history, Array.from({ length: n }, (_, i) => chartPoint(pageSample(sequence.sampleAt(i + 1)))));

    for (const pathname of ['/', '/api/sample', '/api/events']) {
      const head = await request(port, pathname, { method: 'HEAD' });
      assert.strictEqual(head.status, 200, pathname);
      assert.strictEqual(head.body, '', pathname);
      assert.strictEqual(head.headers['x-content-type-options'], 'nosniff', pathname);
      for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
        const refused = await request(port, pathname, { method });
        assert.strictEqual(refused.status, 405, `${method} ${pathname}`);
        assert.strictEqual(refused.headers.allow, 'GET, HEAD', `${method} ${pathname}`);
      }
      // A name that is not this machine's loopback (a rebound DNS name) gets nothing.
      for (const host of ['evil.example', 'evil.example:80', '127.0.0.1.evil.example', 'localhost.evil.example:80']) {
        const other = await request(port, pathname, { headers: { Host: host } });
        assert.strictEqual(other.status, 403, `${pathname} for ${host}`);
      }
      for (const host of ['localhost', `localhost:${port}`, `127.0.0.1:${port}`, '[::1]:80']) {
        assert.strictEqual((await request(port, pathname, { method: 'HEAD', headers: { Host: host } })).status, 200, `${pathname} for ${host}`);
      }
    }
    assert.strictEqual((await request(port, '/api/events', { method: 'HEAD' })).headers['content-type'], 'text/event-stream; charset=utf-8');
    for (const pathname of ['/api', '/api/', '/api/samples', '/api/sample/1', '/api/events/x', '/index.html', '/live', '/%2Fapi%2Fsample']) {
      assert.strictEqual((await request(port, pathname)).status, 404, pathname);
    }
    assert.strictEqual((await request(port, '/api/sample?x=<script>')).status, 200, 'a query is ignored');
    // The metrics are guarded as the page is: on loopback only loopback's names.
    assert.strictEqual((await request(port, '/metrics', { method: 'HEAD', headers: { Host: 'win-host-1:19182' } })).status, 403);
    assert.strictEqual((await request(port, '/metrics', { method: 'HEAD', headers: { Host: `localhost:${port}` } })).status, 200);
  } finally {
    await serve.stop('SIGTERM');
  }
});

test('every stream gets the samples of one sampling loop, one sample an interval however many listen', async () => {
  const live = await liveOn({ interval: 100 });
  const streams = [];
  try {
    for (let i = 0; i < 3; i += 1) streams.push(await stream(live.port).opened);
    assert.deepStrictEqual(streams.map((s) => s.status), [200, 200, 200]);
    assert.strictEqual(streams[0].headers['content-type'], 'text/event-stream; charset=utf-8');
    assert.strictEqual(streams[0].headers['cache-control'], 'no-store');
    await until('six events on every stream', 60, () => streams.every((s) => s.events.length >= 6));
    const taken = live.monitor.calls.sample;
    const seen = new Set(streams.flatMap((s) => s.events.map((e) => e.time)));
    // Three streams, yet no more samples than one stream's events (and the one in flight).
    assert.ok(taken <= Math.max(...streams.map((s) => s.events.length)) + 1, `${taken} samples for ${streams.map((s) => s.events.length)} events`);
    assert.ok(seen.size <= taken, `${seen.size} different samples seen, ${taken} taken`);
    // Each event is a sample of the sequence, shaped for the page, in order.
    for (const s of streams) {
      const times = s.events.map((e) => Date.parse(e.time));
      assert.deepStrictEqual(times, [...times].sort((a, b) => a - b));
      const n = (Date.parse(s.events[2].time) - Date.UTC(2026, 11, 21, 6, 0, 0)) / 1000;
      assert.deepStrictEqual(s.events[2], JSON.parse(JSON.stringify(pageSample(sequence.sampleAt(n)))));
    }
    assert.deepStrictEqual(live.live.state(), { ...live.live.state(), streams: 3, looping: true });
  } finally {
    for (const s of streams) s.destroy();
    await within(30, 'stop', live.stop());
  }
});

test('streams are bounded: beyond the limit 503, and a place freed is taken again', async () => {
  const live = await liveOn({ interval: 100, maxStreams: 4 });
  const streams = [];
  try {
    // A flood of streams at once: exactly the limit are served.
    const flood = Array.from({ length: 30 }, () => stream(live.port));
    streams.push(...flood);
    await within(30, 'every stream answered', Promise.all(flood.map((s) => s.opened)));
    const served = flood.filter((s) => s.status === 200);
    const refused = flood.filter((s) => s.status === 503);
    assert.strictEqual(served.length, 4);
    assert.strictEqual(refused.length, 26);
    assert.strictEqual(refused[0].headers['retry-after'], '5');
    await until('the refused ones closed', 30, () => refused.every((s) => s.ended));
    assert.strictEqual(live.live.state().streams, 4);
    served[0].destroy();
    await until('the place freed', 30, () => live.live.state().streams === 3);
    const again = await stream(live.port).opened;
    streams.push(again);
    assert.strictEqual(again.status, 200);
    await until('an event on the new stream', 30, () => again.events.length > 0);
    // The default limit is a bound too.
    assert.strictEqual(LIVE_LIMITS.maxStreams, 16);
  } finally {
    for (const s of streams) s.destroy();
    await within(30, 'stop', live.stop());
  }
});

test('a client that does not read is dropped once its stream has too much waiting, the others go on', async () => {
  // Big samples quickly: the queue for a client that reads nothing grows fast.
  const big = (n) => {
    const s = sequence.sampleAt(n);
    const many = Array.from({ length: 1000 }, (_, i) => ({ ...s.processes[i % s.processes.length], pid: 10000 + i, name: `worker-${i}.exe` }));
    return { ...s, processes: many };
  };
  let n = 0;
  const monitor = { calls: { close: 0 }, sample: async () => big(++n), close() { this.calls.close += 1; } };
  const live = createLive({ createMonitor: () => monitor, limits: { interval: 100, topProcesses: 1000, maxBuffered: 1024 * 1024 } });
  const exporter = createExporter(new Registry(), {}, { live });
  await new Promise((resolve) => exporter.server.listen(0, '127.0.0.1', resolve));
  const port = exporter.server.address().port;
  const net = require('node:net');
  const silent = net.connect(port, '127.0.0.1');
  silent.on('error', () => {});
  const reader = stream(port);
  try {
    await new Promise((resolve) => silent.once('connect', resolve));
    silent.pause();
    silent.write('GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    await reader.opened;
    await until('the stream of the client that reads nothing is dropped', 60, () => live.state().streams === 1);
    // Its connection closed by the server (the client, which reads nothing, would not see it).
    await until('its connection closed', 30, () => exporter.sockets.size === 1);
    const seen = reader.events.length;
    await until('the reading client still gets samples', 30, () => reader.events.length > seen);
  } finally {
    silent.destroy();
    reader.destroy();
    await within(30, 'stop', exporter.stop());
  }
});

// Timers of this process that are still waiting (Node's own count, not ours).
const timers = () => process.getActiveResourcesInfo().filter((r) => r === 'Timeout').length;

test('a client that goes away mid-stream leaves nothing behind: no stream, no loop, no timer, no sampling', async () => {
  const cases = [
    { what: 'between two samples', delay: 0 },
    // The client goes while the monitor is still taking the sample the loop asked for.
    { what: 'while a sample is being taken', delay: 300 },
  ];
  for (const { what, delay } of cases) {
    const before = timers();
    const live = await liveOn({ interval: 100 }, { delay });
    try {
      const s = await stream(live.port).opened;
      await until(`an event (${what})`, 30, () => s.events.length >= 2);
      if (delay) await until(`a sample in flight (${what})`, 30, () => live.live.state().sampling);
      const socketListeners = live.server.listenerCount('request');
      s.destroy();
      await until(`the stream gone (${what})`, 30, () => live.live.state().streams === 0);
      await until(`the loop stopped (${what})`, 30, () => !live.live.state().looping && !live.live.state().sampling);
      const taken = live.monitor.calls.sample;
      // Several intervals later nothing has sampled and nothing waits.
      await pause(500);
      assert.strictEqual(live.monitor.calls.sample, taken, what);
      assert.deepStrictEqual(live.live.state(), { streams: 0, looping: false, sampling: false, recording: false, points: taken }, what);
      await until(`the connection closed (${what})`, 30, () => live.sockets.size === 0);
      assert.strictEqual(live.server.listenerCount('request'), socketListeners, what);
      // The server's own connection check is the one timer that belongs here.
      assert.ok(timers() <= before + 1, `${timers()} timers after, ${before} before (${what})`);
      // A new stream starts the loop again.
      const next = await stream(live.port).opened;
      await until(`an event on a new stream (${what})`, 30, () => next.events.length >= 1);
      next.destroy();
      await until(`the loop stopped again (${what})`, 30, () => !live.live.state().looping && !live.live.state().sampling);
    } finally {
      await within(30, 'stop', live.stop());
    }
    assert.strictEqual(live.monitor.calls.close, 1, `the page's monitor closed at the stop (${what})`);
    assert.ok(timers() <= before, `${timers()} timers after the stop, ${before} before (${what})`);
  }
});

test('the stop ends open streams cleanly at once, without waiting for the grace time', async () => {
  const serve = await serveLive();
  const streams = [];
  try {
    for (let i = 0; i < 3; i += 1) streams.push(await stream(serve.port).opened);
    await until('an event on every stream', 60, () => streams.every((s) => s.events.length >= 1));
    assert.strictEqual(await serve.stop(), 0);
    await until('every stream ended', 30, () => streams.every((s) => s.ended || s.aborted));
    // Ended by the server as complete responses, not cut off when the grace time ran out.
    assert.deepStrictEqual(streams.map((s) => [s.ended, s.aborted]), streams.map(() => [true, false]));
    assert.strictEqual(serve.monitor.calls.close, 1);
  } finally {
    for (const s of streams) s.destroy();
    await serve.stop('SIGTERM');
  }
});

test('started, the loop keeps the history without any page: bounded, oldest first, all of it given to a page that opens later', async () => {
  const before = timers();
  const live = await liveOn({ interval: 50, history: 5 });
  try {
    // Not started: nothing samples without a page.
    await pause(200);
    assert.strictEqual(live.monitor.calls.sample, 0);
    live.live.start();
    live.live.start(); // a second start changes nothing
    await until('eight samples with no page open', 60, () => live.monitor.calls.sample >= 8);
    assert.deepStrictEqual(live.live.state(), { ...live.live.state(), streams: 0, recording: true, points: 5 });
    const { status, body } = await request(live.port, '/api/sample');
    assert.strictEqual(status, 200, body);
    const { history, ...shaped } = JSON.parse(body);
    // The last five points, a second apart in the sequence, the newest that of the sample.
    const n = (Date.parse(shaped.time) - Date.UTC(2026, 11, 21, 6, 0, 0)) / 1000;
    assert.ok(n >= 8, `sample ${n}`);
    assert.deepStrictEqual(history, [n - 4, n - 3, n - 2, n - 1, n].map((i) => chartPoint(pageSample(sequence.sampleAt(i)))));
    // A stream opened and closed leaves the loop running.
    const s = await stream(live.port).opened;
    await until('an event', 30, () => s.events.length >= 1);
    s.destroy();
    await until('the stream gone', 30, () => live.live.state().streams === 0);
    const taken = live.monitor.calls.sample;
    await until('sampling on after the page went', 30, () => live.monitor.calls.sample > taken + 2);
  } finally {
    await within(30, 'stop', live.stop());
  }
  // Stopped: the monitor closed, nothing samples or waits any more.
  assert.strictEqual(live.monitor.calls.close, 1);
  const taken = live.monitor.calls.sample;
  await pause(300);
  assert.strictEqual(live.monitor.calls.sample, taken);
  assert.ok(timers() <= before, `${timers()} timers after the stop, ${before} before`);
});

test('norvane serve keeps the history from its start: samples before any page, none with --no-history, and a port it cannot take leaves nothing running', async () => {
  const serve = await serveLive();
  try {
    await until('three samples before any request', 60, () => serve.monitor.calls.sample >= 3);
    const { history } = JSON.parse((await request(serve.port, '/api/sample')).body);
    assert.ok(history.length >= 3, `${history.length} points`);
  } finally {
    await serve.stop('SIGTERM');
  }
  // With --no-history, nothing samples until a page asks.
  {
    const monitor = sequence.createMonitor();
    const io = { api: standInApi(RECORDS).api, createMonitor: () => monitor };
    const { main } = require(path.join(PACKAGE_DIR, 'cli.js'));
    let out = '';
    const write = (t) => {
      out += t;
      return true;
    };
    const running = main(['serve', '--port', '0', '--no-history'], { stdout: { write }, stderr: { write }, env: {}, ...io });
    try {
      const port = Number((await until('listening', 30, () => /live page on http:\/\/127\.0\.0\.1:(\d+)\//.exec(out)))[1]);
      await pause(300);
      assert.strictEqual(monitor.calls.sample, 0, out);
      const { history } = JSON.parse((await request(port, '/api/sample')).body);
      assert.strictEqual(history.length, 1);
    } finally {
      process.emit('SIGTERM', 'SIGTERM');
      await within(30, 'serve stopping', running);
    }
  }
  // A second serve on the port the first holds fails to listen: its page's loop never starts.
  const blocker = require('node:net').createServer();
  await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
  const monitor = sequence.createMonitor();
  const before = timers();
  try {
    const { runCommand } = require('./cli_support.js');
    const r = await within(30, 'serve on a taken port', runCommand(['serve', '--port', String(blocker.address().port)], { api: standInApi(RECORDS).api, createMonitor: () => monitor }));
    assert.notStrictEqual(r.code, 0, r.stdout + r.stderr);
    assert.match(r.stderr, /cannot listen/);
    await pause(300);
    assert.strictEqual(monitor.calls.sample, 0);
    assert.ok(timers() <= before, `${timers()} timers, ${before} before`);
  } finally {
    blocker.close();
  }
});

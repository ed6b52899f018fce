// norvane/push against a receiver of the test's own on 127.0.0.1 that reads the protobuf it is
// sent (a wire-format reader of a few lines, independent of the encoder): each point keeps the
// time its sample was taken, the machine is named by its resource, every sample arrives once
// through an outage, and stop() sends what is left. The monitor and the host records are
// stand-ins, so that the figures are known.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const path = require('node:path');
const { PACKAGE_DIR } = require('./cli_support.js');
const { standInMonitor, standInApi, sampleOf, HOST } = require('./monitor_stand_in.js');

const { startPush } = require(path.join(PACKAGE_DIR, 'push.js'));
const { main } = require(path.join(PACKAGE_DIR, 'cli.js'));

// The fields of a protobuf message: { number: [values] }, a value being a Buffer (length-
// delimited), a number (varint) or an 8-byte Buffer (fixed64, marked `fixed`).
function fields(buffer) {
  const out = {};
  let at = 0;
  const varint = () => {
    let value = 0;
    let scale = 1;
    for (;;) {
      const b = buffer[at++];
      value += (b & 0x7f) * scale;
      scale *= 128;
      if (b < 0x80) return value;
    }
  };
  while (at < buffer.length) {
    const key = varint();
    const [field, wire] = [Math.floor(key / 8), key % 8];
    let value;
    if (wire === 0) value = varint();
    else if (wire === 1) {
      value = buffer.subarray(at, at + 8);
      value.fixed = true;
      at += 8;
    } else if (wire === 2) {
      const length = varint();
      value = buffer.subarray(at, at + length);
      at += length;
    } else throw new Error(`wire type ${wire} at ${at}`);
    (out[field] = out[field] || []).push(value);
  }
  return out;
}

const text = (b) => b.toString('utf8');
function keyValues(list = []) {
  return Object.fromEntries(
    list.map((kv) => {
      const f = fields(kv);
      const v = fields(f[2][0]);
      const value = v[1] ? text(v[1][0]) : v[3] ? v[3][0] : v[4] ? v[4][0].readDoubleLE() : v[2][0] === 1;
      return [text(f[1][0]), value];
    }),
  );
}
const millis = (b) => Number(b.readBigUInt64LE() / 1000000n);

// ExportMetricsServiceRequest -> [{ resource, metrics: [{ name, unit, kind, monotonic, points }] }]
function decodeRequest(body) {
  return (fields(body)[1] || []).map((rm) => {
    const r = fields(rm);
    const resource = keyValues(fields(r[1][0])[1]);
    const metrics = fields(r[2][0])[2].map((m) => {
      const f = fields(m);
      const kind = f[5] ? 'gauge' : 'sum';
      const data = fields((f[5] || f[7])[0]);
      const points = (data[1] || []).map((p) => {
        const d = fields(p);
        return { attributes: keyValues(d[7]), start: d[2] && millis(d[2][0]), time: millis(d[3][0]), value: d[4][0].readDoubleLE() };
      });
      return { name: text(f[1][0]), unit: f[3] && text(f[3][0]), kind, temporality: data[2] && data[2][0], monotonic: Boolean(data[3] && data[3][0]), points };
    });
    return { resource, metrics };
  });
}

// A receiver that answers `status()` (200 unless the test says otherwise) and keeps what it took.
async function receiver() {
  const r = { status: () => 200, taken: [], requests: 0 };
  r.server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      r.requests += 1;
      const status = r.status();
      if (status === 200) {
        assert.strictEqual(req.headers['content-type'], 'application/x-protobuf');
        r.taken.push(...decodeRequest(Buffer.concat(chunks)));
      }
      res.writeHead(status).end();
    });
  });
  await new Promise((resolve) => r.server.listen(0, '127.0.0.1', resolve));
  r.url = `http://127.0.0.1:${r.server.address().port}/opentelemetry/v1/metrics`;
  r.close = () => new Promise((resolve) => r.server.close(resolve));
  return r;
}

const until = async (what, check, seconds = 60) => {
  for (const end = Date.now() + seconds * 1000; Date.now() < end; ) {
    if (check()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`${what} within ${seconds} s`);
};

// A monitor whose samples are stamped 1 s apart from a known moment, numbered by their uptime.
function numberedMonitor() {
  let n = 0;
  const zero = Date.parse('2026-12-21T06:00:00Z');
  return standInMonitor(() => {
    n += 1;
    return sampleOf({ time: new Date(zero + n * 1000) });
  });
}

test('each point is stamped with its sample\'s time, typed as its instrument, under the machine\'s resource', async () => {
  const r = await receiver();
  const push = startPush({ url: r.url, interval: 0.1, id: 'desk-12', monitor: numberedMonitor(), api: standInApi() });
  try {
    await until('two samples taken', () => r.taken.length >= 2);
  } finally {
    await push.stop();
    await r.close();
  }
  const [first, second] = r.taken;
  assert.deepStrictEqual(first.resource, { 'service.name': 'norvane', 'host.name': HOST.hostName, 'host.id': 'desk-12' });
  const zero = Date.parse('2026-12-21T06:00:00Z');
  for (const [i, batch] of [first, second].entries()) {
    const times = new Set(batch.metrics.flatMap((m) => m.points.map((p) => p.time)));
    assert.deepStrictEqual([...times], [zero + (i + 1) * 1000], 'one time per batch: its sample\'s');
  }
  const byName = Object.fromEntries(first.metrics.map((m) => [m.name, m]));
  // A counter is a monotonic cumulative sum with a start; a gauge has neither.
  assert.deepStrictEqual([byName['system.cpu.time'].kind, byName['system.cpu.time'].monotonic, byName['system.cpu.time'].temporality], ['sum', true, 2]);
  assert.ok(byName['system.cpu.time'].points.every((p) => p.start > 0 && p.start <= Date.now()));
  assert.deepStrictEqual([byName['system.memory.usage'].kind, byName['system.memory.usage'].monotonic], ['sum', false]);
  assert.strictEqual(byName['system.cpu.utilization'].kind, 'gauge');
  assert.strictEqual(byName['system.cpu.utilization'].points[0].start, undefined);
  // The figures of the stand-in sample: processor 64's idle seconds, the memory installed.
  const idle = byName['system.cpu.time'].points.find((p) => p.attributes['cpu.logical_number'] === 64 && p.attributes['cpu.mode'] === 'idle');
  assert.strictEqual(idle.value, 400);
  assert.strictEqual(byName['system.memory.limit'].points[0].value, 16 * 2 ** 30);
  assert.strictEqual(byName['system.memory.limit'].unit, 'By');
  // The pusher's own figures: samples so far, nothing dropped.
  assert.deepStrictEqual([first, second].map((b) => b.metrics.find((m) => m.name === 'norvane.push.samples').points[0].value), [1, 2]);
  assert.strictEqual(byName['norvane.push.dropped'].points[0].value, 0);
});

test('through an outage of the receiver every sample arrives once, oldest first, and the queue told its backlog', async () => {
  const r = await receiver();
  let down = false;
  r.status = () => (down ? 503 : 200);
  const errors = [];
  const push = startPush({ url: r.url, interval: 0.1, monitor: numberedMonitor(), api: standInApi(), onError: (e) => errors.push(e) });
  try {
    await until('a first sample', () => r.taken.length >= 1);
    down = true;
    await until('twenty samples taken in the outage', () => push.stats().samples >= r.taken.length + 20);
    down = false;
    // The first retry waits about a second; then the backlog goes at once.
    await push.flush();
  } finally {
    const final = await push.stop();
    await r.close();
    assert.strictEqual(final.queuedPoints, 0);
    assert.strictEqual(final.dropped, 0);
    const uptimes = r.taken.map((b) => b.metrics.find((m) => m.name === 'norvane.push.samples').points[0].value);
    assert.deepStrictEqual(uptimes, Array.from({ length: final.samples }, (_, i) => i + 1));
  }
  assert.ok(errors.length > 0 && /503/.test(errors[0].message), String(errors[0]));
  const backlog = Math.max(...r.taken.map((b) => b.metrics.find((m) => m.name === 'norvane.push.queue.points').points[0].value));
  assert.ok(backlog > 0, 'the queue told how many points waited');
});

test('stop() sends what is left while the receiver answers, and gives up after the grace time while it does not', async () => {
  for (const answering of [true, false]) {
    const r = await receiver();
    r.status = () => (answering ? 200 : 503);
    const push = startPush({ url: r.url, interval: 3600, monitor: numberedMonitor(), api: standInApi(), grace: 1500 });
    await until('the first sample taken', () => push.stats().samples === 1);
    const started = Date.now();
    const final = await push.stop();
    const took = Date.now() - started;
    await r.close();
    if (answering) {
      assert.strictEqual(final.queuedPoints, 0);
      assert.strictEqual(r.taken.length, 1);
    } else {
      assert.ok(final.queuedPoints > 0, 'what could not be sent is counted');
      assert.ok(took < 30000, `stop() returned after ${took} ms`);
    }
  }
});

test('bad options and command lines are refused with what is wrong', async () => {
  const cases = [
    [{}, TypeError, /url/],
    [{ url: 'ftp://x/' }, TypeError, /http/],
    [{ url: 'http://127.0.0.1:1/', interval: 0 }, RangeError, /interval/],
    [{ url: 'http://127.0.0.1:1/', id: '' }, TypeError, /id/],
    [{ url: 'http://127.0.0.1:1/', maxQueueBytes: 10 }, RangeError, /maxQueueBytes/],
    [{ url: 'http://127.0.0.1:1/', attributes: { a: 1 } }, TypeError, /attributes/],
    [{ url: 'http://127.0.0.1:1/', every: 1 }, TypeError, /unknown option/],
  ];
  for (const [options, Kind, message] of cases) {
    assert.throws(() => startPush(options), (e) => e instanceof Kind && e.code === 'ERR_NORVANE_INVALID_OPTION' && message.test(e.message), JSON.stringify(options));
  }
  for (const argv of [['push'], ['push', 'example.com'], ['push', 'http://x/', '--interval', '0'], ['push', 'http://x/', '--grace', 'soon']]) {
    let stderr = '';
    const code = await main(argv, { stdout: { write() {} }, stderr: { write: (t) => (stderr += t) }, api: standInApi() });
    assert.strictEqual(code, 2, `${argv.join(' ')}: ${stderr}`);
    assert.match(stderr, /^norvane: .*(URL|interval|grace)/, argv.join(' '));
  }
});

test('with a queue file, what a stopped pusher could not send is sent first by the next one; a cut-short file keeps its whole batches', async () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const { loadBatches } = require(path.join(PACKAGE_DIR, 'push_spool.js'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-push-'));
  const queueFile = path.join(folder, 'queue');
  const samplesOf = (batch) => batch.metrics.find((m) => m.name === 'norvane.push.samples').points[0].value;
  try {
    const r = await receiver();
    r.status = () => 503;
    const monitor = numberedMonitor();
    const first = startPush({ url: r.url, interval: 0.1, monitor, api: standInApi(), queueFile, grace: 0 });
    await until('three samples taken', () => first.stats().samples >= 3);
    const left = await first.stop();
    assert.ok(left.queuedBatches >= 3, `${left.queuedBatches} batches left`);
    assert.strictEqual(loadBatches(queueFile).length, left.queuedBatches);

    // Cut short by a few bytes: the last batch is gone, the others are whole.
    const whole = fs.readFileSync(queueFile);
    fs.writeFileSync(`${queueFile}.cut`, whole.subarray(0, whole.length - 3));
    assert.deepStrictEqual(loadBatches(`${queueFile}.cut`), loadBatches(queueFile).slice(0, -1));

    r.status = () => 200;
    const second = startPush({ url: r.url, interval: 3600, monitor, api: standInApi(), queueFile });
    await until('the old batches and a new sample arrived', () => r.taken.length >= left.queuedBatches + 1);
    await second.stop();
    await r.close();
    const times = r.taken.map((b) => b.metrics[0].points[0].time);
    assert.deepStrictEqual([...times].sort((a, b) => a - b), times, 'oldest first');
    assert.deepStrictEqual(r.taken.slice(0, left.queuedBatches).map(samplesOf), Array.from({ length: left.queuedBatches }, (_, i) => i + 1));
    assert.strictEqual(samplesOf(r.taken[left.queuedBatches]), 1, "then the new pusher's first sample");
    assert.ok(!fs.existsSync(queueFile), 'the file goes once its batches are sent');
    fs.writeFileSync(queueFile, 'something else\n');
    assert.throws(() => startPush({ url: r.url, queueFile }), { code: 'ERR_NORVANE_INVALID_QUEUE_FILE' });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

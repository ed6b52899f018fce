// The extension's call threads (norvane_ext/src/native_call.*), through a test-only addon that
// gives them works only tests need (fixtures/package/call_threads_fixture.cpp): an idle thread's
// lifetime, the bound on threads, calls in their window holding no thread (the fixture's and the
// package's own windowed calls), the calls still queued when an environment is torn down, and
// how a failure that is not a pending exception reaches the Promise. Thread figures are exact
// counts of the process's threads (the system's process list), each scenario in a node.exe of
// its own; no figure depends on how fast anything runs, only on what has happened.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { runChild } = require('./package_support.js');
const { fixturesDir } = require('../support.js');

const FIXTURE = path.join(fixturesDir, 'package', 'call_threads_fixture.node');
const ENTRY = path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'promises.js');
const OWN_FIGURES = path.join(fixturesDir, 'reliability', 'own_figures_fixture.node');
const calls = require(FIXTURE);

// Must match kIdle and kMaxThreads of native_call.cpp.
const IDLE_MS = 10000;
const MAX_THREADS = 2;

// Runs `body` (the text of an async function's body, with `calls`, `promises` (the package's
// Promise API), `threads()`, `pause(ms)` and `until(check, ms)` in scope) in a fresh node.exe and returns the value it returned.
function scenario(body, timeout = 120000) {
  const r = runChild(
    `const fs = require('node:fs');\n` +
      `const { Worker } = require('node:worker_threads');\n` +
      `const calls = require(${JSON.stringify(FIXTURE)});\n` +
      `const promises = require(${JSON.stringify(ENTRY)});\n` +
      `const { ownFigures } = require(${JSON.stringify(OWN_FIGURES)});\n` +
      `const threads = () => ownFigures().threads;\n` +
      `const pause = (ms) => new Promise((r) => setTimeout(r, ms));\n` +
      `async function until(check, ms) {\n` +
      `  for (const end = Date.now() + ms; !check() && Date.now() < end;) await pause(50);\n` +
      `  return check();\n` +
      `}\n` +
      `(async () => {\n${body}\n})().then((v) => fs.writeFileSync(process.argv[2], JSON.stringify(v)),\n` +
      `  (e) => { calls.release(); console.error(e); process.exitCode = 1; });\n`,
    { timeout },
  );
  assert.ifError(r.error);
  assert.strictEqual(r.status, 0, `exit status ${r.status} (signal ${r.signal}); stderr:\n${r.stderr}`);
  return JSON.parse(r.output);
}

test('a thread stays idle for a while after its call, then ends', (t) => {
  const r = scenario(`
    const baseline = threads();
    await calls.quick();
    // Well inside the idle time, so that a loaded machine cannot make it out of date.
    await pause(1000);
    const idle = threads();
    const ended = await until(() => threads() <= baseline, ${3 * IDLE_MS});
    return { baseline, idle, ended, after: threads() };
  `);
  t.diagnostic(JSON.stringify(r));
  assert.strictEqual(r.idle, r.baseline + 1, 'one thread waits for the next call');
  assert.ok(r.ended, `the idle thread ended: ${r.baseline} before, ${r.after} after`);
});

test(`100 calls in flight start at most ${MAX_THREADS} threads; the rest wait for one`, (t) => {
  const r = scenario(`
    calls.reset();
    const baseline = threads();
    const all = [];
    for (let i = 0; i < 100; i++) all.push(calls.held());
    const reached = await until(() => calls.begun() >= ${MAX_THREADS}, 60000);
    // Every thread that was started has a held call of its own to take; a moment for one more.
    await pause(1000);
    const begun = calls.begun();
    const busiest = threads();
    calls.release();
    await Promise.all(all);
    return { baseline, reached, begun, busiest, settled: calls.begun() };
  `);
  t.diagnostic(JSON.stringify(r));
  assert.ok(r.reached, `the calls reached ${MAX_THREADS} threads: ${r.begun} began`);
  assert.strictEqual(r.begun, MAX_THREADS, 'calls running at once');
  assert.ok(r.busiest - r.baseline <= MAX_THREADS, `threads ${r.baseline} -> ${r.busiest}`);
  assert.strictEqual(r.settled, 100, 'the waiting calls ran once threads were free');
});

// A window far longer than anything else here takes, so that the quick call's place before every
// second step does not depend on the machine's speed.
const WINDOW_MS = 5000;

test('calls in their window hold no thread: a few threads serve 200 of them, a quick call runs meanwhile, no second step comes early', (t) => {
  const r = scenario(`
    calls.reset();
    const baseline = threads();
    const waits = [];
    const all = [];
    for (let i = 0; i < 200; i++) all.push(calls.windowed(${WINDOW_MS}).then((ms) => waits.push(ms)));
    let settled = false;
    Promise.all(all).then(() => (settled = true));
    await calls.quick();
    const takenAtQuick = calls.taken();
    let busiest = threads();
    while (!settled) {
      busiest = Math.max(busiest, threads());
      await pause(50);
    }
    return { baseline, busiest, takenAtQuick, waits, taken: calls.taken() };
  `);
  t.diagnostic(`threads ${r.baseline} -> ${r.busiest}; shortest wait ${Math.min(...r.waits)} ms`);
  // Thread per call: 200 threads (or the bound, with the rest queued behind sleeping ones).
  assert.ok(r.busiest - r.baseline <= MAX_THREADS, `threads ${r.baseline} -> ${r.busiest}`);
  assert.strictEqual(r.takenAtQuick, 0, 'the quick call settled while every windowed call was in its window');
  assert.strictEqual(r.taken, 200, 'every second step ran once');
  assert.strictEqual(r.waits.length, 200);
  const early = r.waits.filter((ms) => ms < WINDOW_MS);
  assert.deepStrictEqual(early, [], 'a second step before the end of its window');
});

test(`300 of the package's windowed calls in flight: at most ${MAX_THREADS} threads more, and every record`, (t) => {
  const r = scenario(`
    const baseline = threads();
    const names = ['getCpuInfo', 'getProcessInfo', 'getCurrentProcessInfo'];
    let settled = false;
    const all = Promise.all(Array.from({ length: 300 }, (_, i) => names[i % 3] === 'getProcessInfo' ? promises.getProcessInfo(process.pid) : promises[names[i % 3]]()));
    all.then(() => (settled = true), () => (settled = true));
    let busiest = threads();
    while (!settled) {
      busiest = Math.max(busiest, threads());
      await pause(20);
    }
    const records = await all;
    const wrong = records.filter((rec, i) =>
      i % 3 === 0 ? typeof rec.usage !== 'number' : rec.pid !== process.pid || typeof rec.cpuUsage !== 'number');
    return { baseline, busiest, count: records.length, wrong: wrong.length };
  `);
  t.diagnostic(`threads ${r.baseline} -> ${r.busiest}`);
  assert.ok(r.busiest - r.baseline <= MAX_THREADS, `threads ${r.baseline} -> ${r.busiest}`);
  assert.ok(r.busiest > r.baseline, 'the calls ran on threads of the module');
  assert.strictEqual(r.count, 300);
  assert.strictEqual(r.wrong, 0, 'records not those of the synchronous calls');
});

test('an environment torn down with calls queued: they never start, and the threads end', (t) => {
  const r = scenario(`
    calls.reset();
    const baseline = threads();
    const worker = new Worker(
      'const calls = require(' + ${JSON.stringify(JSON.stringify(FIXTURE))} + ');\\n' +
      'for (let i = 0; i < 100; i++) calls.held().catch(() => {});\\n' +
      'require("node:worker_threads").parentPort.postMessage("started");\\n', { eval: true });
    await new Promise((resolve) => worker.once('message', resolve));
    const reached = await until(() => calls.begun() >= ${MAX_THREADS}, 60000);
    await worker.terminate();
    calls.release();
    // The running calls finish and their threads end at once (the pool is closed); a queued call
    // taken by one of them would count as begun.
    const ended = await until(() => threads() <= baseline, 60000);
    return { baseline, reached, ended, after: threads(), begun: calls.begun() };
  `);
  t.diagnostic(JSON.stringify(r));
  assert.ok(r.reached, 'the calls filled every thread');
  assert.ok(r.ended, `threads ${r.baseline} before, ${r.after} after`);
  assert.strictEqual(r.begun, MAX_THREADS, 'only the calls already running ran');
});

test('failures other than a pending exception reach the Promise with their own code and message', async () => {
  const cases = [
    { what: 'a work that throws', call: calls.throwing, code: 'GenericFailure', message: "the work's own message" },
    { what: 'a conversion that fails with a status', call: calls.failingConvert, code: 'StringExpected', message: "the conversion's own message" },
  ];
  for (const c of cases) {
    await assert.rejects(c.call(), (error) => {
      assert.ok(error instanceof Error, c.what);
      assert.strictEqual(error.code, c.code, c.what);
      assert.strictEqual(error.message, c.message, c.what);
      return true;
    });
  }
});

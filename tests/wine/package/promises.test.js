// require('norvane/promises'): the same nine functions, each a Promise of the same record,
// collected on the extension's native threads; errors as the synchronous calls throw them;
// nothing that keeps a process alive or holds up its exit; environments torn down mid-call;
// close() and AbortSignal; a caller in a single-threaded COM apartment or a worker thread served
// alike.
'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { PACKAGE_DIR, NAMES, apartmentFixture, assertRecord, argumentsOf, runChild } = require('./package_support.js');
const { fixturesDir } = require('../support.js');

const norvane = require(PACKAGE_DIR);
const ENTRY = path.join(PACKAGE_DIR, 'promises.js');
const promises = require(ENTRY);
const { createPromiseApi } = promises;

// Figures that do not move between two calls a moment apart; the rest drift (load, traffic,
// memory in use, the clock).
const STABLE = {
  getHostInfo: (r) => [r.hostName, r.osName, r.osVersion, r.osType, r.arch],
  getNetworkInfo: (r) => r.map((n) => [n.name, n.macAddr, n.ipInfo]),
  getCurrentNetwork: (r) => [typeof r.name],
  getProcessInfo: (r) => [r.pid, r.name, r.startTime],
  getCurrentProcessInfo: (r) => [r.pid, r.name, r.startTime],
  getCpuInfo: (r) => [r.modelName, r.physicalCores, r.logicalCores],
  getMemoryInfo: (r) => [r.total, r.swapTotal],
  getDiskInfo: (r) => [r.totalSpace, r.disks.map((d) => [d.name, d.mount, d.totalSpace])],
  getGpuInfo: (r) => r && [r.model, r.memoryTotal],
};

// Keys in order, nested records and arrays included.
function shape(value) {
  if (Array.isArray(value)) return value.map(shape);
  if (value === null || typeof value !== 'object' || value instanceof Date) return typeof value;
  return Object.entries(value).map(([k, v]) => [k, shape(v)]);
}

function outcome(run) {
  try {
    return { value: run() };
  } catch (error) {
    return { error };
  }
}

test('the nine names in the binary\'s order, then close; each a Promise of the synchronous record', async () => {
  assert.deepStrictEqual(Object.keys(promises), [...NAMES, 'close', 'createPromiseApi']);
  for (const name of NAMES) {
    assert.strictEqual(promises[name].name, name);
    const pending = promises[name](...argumentsOf(name));
    assert.ok(pending instanceof Promise, `${name} returns a Promise`);
    const value = await pending;
    const sync = norvane[name](...argumentsOf(name));
    assertRecord(name, value);
    assert.deepStrictEqual(shape(value), shape(sync), `${name}: keys, order and kinds`);
    assert.deepStrictEqual(STABLE[name](value), STABLE[name](sync), `${name}: figures that do not drift`);
  }
});

test('the records keep their kinds: Date, numbers, nested arrays, the unknown process', async () => {
  const [host, disk, mine, unknown] = await Promise.all([
    promises.getHostInfo(),
    promises.getDiskInfo(),
    promises.getProcessInfo(process.pid),
    promises.getProcessInfo(4000000000),
  ]);
  assert.ok(host.bootTime instanceof Date);
  assert.strictEqual(host.bootTime.getUTCMilliseconds(), 0);
  assert.ok(disk.disks.length > 0 && disk.disks.every((d) => typeof d.totalSpace === 'number'));
  assert.strictEqual(mine.pid, process.pid);
  assert.strictEqual(mine.name, 'node.exe');
  assert.deepStrictEqual(Object.keys(unknown), Object.keys(norvane.getProcessInfo(4000000000)));
  assert.strictEqual(unknown.name, 'Unknown');
  assert.ok(!('cpuUsage' in unknown) && !('memoryUsage' in unknown));
});

describe('errors reject with the synchronous call\'s error: message, code, the very exception', () => {
  const cases = [
    ['no argument', []],
    ['a string of digits', ['123']],
    ['null', [null]],
    ['an object', [{ pid: 1 }]],
    ['a BigInt', [1n]],
    ['a symbol', [Symbol('pid')]],
    ['a function', [() => 1]],
  ];
  for (const [what, args] of cases) {
    test(`getProcessInfo with ${what}`, async () => {
      const sync = outcome(() => norvane.getProcessInfo(...args));
      assert.ok(sync.error, 'the synchronous call throws');
      assert.strictEqual(sync.error.code, 'NumberExpected');
      await assert.rejects(promises.getProcessInfo(...args), (e) => {
        assert.ok(e instanceof Error);
        assert.strictEqual(e.message, sync.error.message);
        assert.strictEqual(e.code, sync.error.code);
        return true;
      });
    });
  }

  // The record is built on the calling thread, by assignment: a setter on Object.prototype for
  // one of its names runs there, and what it throws (with its own code) is the call's error.
  // Worked out in another realm (a worker), the setter would never run.
  test('a throwing setter for a record name on Object.prototype', async (t) => {
    class SetterError extends Error {}
    const seen = [];
    Object.defineProperty(Object.prototype, 'physicalCores', {
      configurable: true,
      set(v) {
        seen.push(v);
        throw Object.assign(new SetterError('no cores here'), { code: 'E_SETTER' });
      },
    });
    t.after(() => delete Object.prototype.physicalCores);
    const sync = outcome(() => norvane.getCpuInfo());
    assert.ok(sync.error instanceof SetterError);
    await assert.rejects(promises.getCpuInfo(), (e) => {
      assert.ok(e instanceof SetterError, `the setter's own exception: ${e}`);
      assert.strictEqual(e.message, sync.error.message);
      assert.strictEqual(e.code, 'E_SETTER');
      return true;
    });
    assert.strictEqual(seen.length, 2, 'the setter ran once for each call');
  });

  test('options that are not an object, a signal that is not an AbortSignal', async () => {
    for (const [name, args] of [
      ['getCpuInfo', [5]],
      ['getMemoryInfo', ['fast']],
      ['getHostInfo', [{ signal: {} }]],
      ['getProcessInfo', [process.pid, { signal: null }]],
    ]) {
      await assert.rejects(promises[name](...args), (e) => {
        assert.ok(e instanceof TypeError, `${name}: ${e}`);
        assert.strictEqual(e.code, 'ERR_INVALID_ARG_TYPE');
        return true;
      });
    }
  });
});

test('the calling thread\'s event loop runs while getCpuInfo measures', async () => {
  let ticks = 0;
  const timer = setInterval(() => ticks++, 10);
  let immediate = false;
  setImmediate(() => (immediate = true));
  try {
    assertRecord('getCpuInfo', await promises.getCpuInfo());
  } finally {
    clearInterval(timer);
  }
  assert.ok(immediate, 'a setImmediate callback ran before the record arrived');
  assert.ok(ticks >= 2, `a 10 ms interval fired ${ticks} times during the 200 ms window`);
});

test('a quick call started behind four windowed ones settles before them', async () => {
  const order = [];
  const windowed = ['getCpuInfo', 'getCurrentProcessInfo', 'getCurrentNetwork', 'getCpuInfo'].map((name) =>
    promises[name]().then(() => order.push(name)),
  );
  const quick = promises.getMemoryInfo().then(() => order.push('getMemoryInfo'));
  await Promise.all([...windowed, quick]);
  assert.strictEqual(order[0], 'getMemoryInfo', order.join(' '));
});

test('a thousand calls in flight at once all settle, in any order, with their records', async () => {
  const names = Array.from({ length: 1000 }, (_, i) => NAMES[i % NAMES.length]);
  const results = await Promise.allSettled(names.map((name) => promises[name](...argumentsOf(name))));
  const failed = results.filter((r) => r.status === 'rejected').map((r) => String(r.reason));
  assert.deepStrictEqual(failed, []);
  results.forEach((r, i) => assertRecord(names[i], r.value));
});

describe('close() and AbortSignal, over a stand-in binding whose calls settle when told', () => {
  // Each call of the stand-in is a Promise the test settles; `calls` lists them in order.
  function standIn() {
    const calls = [];
    const native = {};
    for (const name of NAMES) {
      native[name] = (...args) =>
        new Promise((resolve, reject) => calls.push({ name, args, resolve, reject }));
    }
    return { native, calls, api: createPromiseApi(native) };
  }

  test('close() rejects every call in flight with ERR_NORVANE_CLOSED; later calls start afresh', async () => {
    const { calls, api } = standIn();
    const first = api.getCpuInfo();
    const second = api.getProcessInfo(7);
    api.close();
    for (const [pending, name] of [[first, 'getCpuInfo'], [second, 'getProcessInfo']]) {
      await assert.rejects(pending, (e) => {
        assert.strictEqual(e.code, 'ERR_NORVANE_CLOSED');
        assert.match(e.message, new RegExp(`${name}\\(\\)`));
        return true;
      });
    }
    // Their outcomes arrive later and change nothing, a failure included.
    calls[0].resolve({ late: true });
    calls[1].reject(new Error('late'));
    const third = api.getCpuInfo();
    assert.strictEqual(calls.length, 3);
    calls[2].resolve({ usage: 5 });
    assert.deepStrictEqual(await third, { usage: 5 });
    assert.deepStrictEqual(calls[1].args, [7], 'the pid reached the binding as given');
    api.close(); // nothing in flight: nothing happens
  });

  test('an aborted signal rejects the call at once with an AbortError; an already aborted one starts nothing', async () => {
    const { calls, api } = standIn();
    const controller = new AbortController();
    const pending = api.getProcessInfo(3, { signal: controller.signal });
    const reason = new Error('enough');
    controller.abort(reason);
    await assert.rejects(pending, (e) => {
      assert.strictEqual(e.name, 'AbortError');
      assert.strictEqual(e.code, 'ABORT_ERR');
      assert.strictEqual(e.message, 'The operation was aborted');
      assert.strictEqual(e.cause, reason);
      return true;
    });
    calls[0].resolve({ pid: 3 }); // the dropped record
    await assert.rejects(api.getCpuInfo({ signal: controller.signal }), { name: 'AbortError', code: 'ABORT_ERR' });
    assert.strictEqual(calls.length, 1, 'no call was started for a signal already aborted');
  });

  test('a call that settles takes its listener off the signal', async () => {
    const { calls, api } = standIn();
    const listeners = new Set();
    const signal = {
      aborted: false,
      addEventListener: (type, fn) => listeners.add(fn),
      removeEventListener: (type, fn) => listeners.delete(fn),
    };
    const done = [api.getHostInfo({ signal }), api.getMemoryInfo({ signal })];
    assert.strictEqual(listeners.size, 2);
    calls[0].resolve(1);
    calls[1].reject(Object.assign(new Error('x'), { code: 'GenericFailure' }));
    assert.strictEqual(await done[0], 1);
    await assert.rejects(done[1], { code: 'GenericFailure' });
    assert.strictEqual(listeners.size, 0);
  });
});

// The state of a Promise once the microtasks queued so far have run, before the event loop turns:
// a call answered from a native thread can settle only in a later turn of the loop.
async function stateBeforeTheLoopTurns(promise) {
  let state = 'pending';
  promise.then(() => (state = 'fulfilled'), () => (state = 'rejected'));
  for (let i = 0; i < 10; i++) await null;
  return state;
}

test('a refused pid is refused on the calling thread: rejected before the event loop turns', async () => {
  const { EXTENSION_PATH } = require(path.join(PACKAGE_DIR, 'binary.js'));
  const binding = require(EXTENSION_PATH).promises;
  for (const [what, start] of [
    ['norvane/promises', (...args) => promises.getProcessInfo(...args)],
    ['the binding', (...args) => binding.getProcessInfo(...args)],
  ]) {
    const answered = start(process.pid);
    const refused = start('123');
    assert.strictEqual(await stateBeforeTheLoopTurns(refused), 'rejected', `${what}: a refused pid`);
    // The contrast that makes the check mean something: a pid that is read goes to a thread.
    assert.strictEqual(await stateBeforeTheLoopTurns(answered), 'pending', `${what}: a pid that is read`);
    await assert.rejects(refused, { code: 'NumberExpected' });
    assertRecord('getProcessInfo', await answered);
  }
});

test('close() over the real binding: calls in flight reject with ERR_NORVANE_CLOSED, later ones are answered', async () => {
  const api = createPromiseApi();
  const inFlight = [api.getCpuInfo(), api.getCurrentNetwork(), api.getProcessInfo(process.pid)];
  api.close();
  for (const pending of inFlight) {
    assert.strictEqual(await stateBeforeTheLoopTurns(pending), 'rejected', 'rejected at once, not after the window');
    await assert.rejects(pending, { code: 'ERR_NORVANE_CLOSED' });
  }
  const [cpu, memory] = await Promise.all([api.getCpuInfo(), api.getMemoryInfo()]);
  assertRecord('getCpuInfo', cpu);
  assertRecord('getMemoryInfo', memory);
  // Each API closes only its own calls.
  const other = promises.getMemoryInfo();
  api.close();
  assertRecord('getMemoryInfo', await other);
});

test('a real call aborted mid-window rejects with an AbortError, and the next call is answered', async () => {
  const controller = new AbortController();
  const pending = promises.getCpuInfo({ signal: controller.signal });
  setTimeout(() => controller.abort(), 20);
  await assert.rejects(pending, { name: 'AbortError', code: 'ABORT_ERR' });
  assertRecord('getMemoryInfo', await promises.getMemoryInfo());
  // At once: not when the thread comes back from its window.
  const now = new AbortController();
  const dropped = promises.getCpuInfo({ signal: now.signal });
  now.abort();
  assert.strictEqual(await stateBeforeTheLoopTurns(dropped), 'rejected');
  await assert.rejects(dropped, { name: 'AbortError' });
});

describe('processes end by themselves, and process.exit() does not wait for calls', () => {
  const entry = JSON.stringify(ENTRY);
  const cases = [
    {
      what: 'a script whose last line awaits a call exits by itself, with the result',
      ext: '.mjs',
      source:
        `import { createRequire } from 'node:module';\n` +
        `import { writeFileSync } from 'node:fs';\n` +
        `const promises = createRequire(import.meta.url)(${entry});\n` +
        `writeFileSync(process.argv[2], (await promises.getCpuInfo()).modelName);\n`,
    },
    {
      what: 'a script whose calls were all answered long ago exits when its own work ends',
      ext: '.js',
      source:
        `const promises = require(${entry});\n` +
        `Promise.all([promises.getMemoryInfo(), promises.getHostInfo()]).then(([m, h]) => {\n` +
        `  setTimeout(() => require('node:fs').writeFileSync(process.argv[2], h.osName + ' ' + m.total), 300);\n` +
        `});\n`,
    },
    {
      what: 'a rejected call does not hold the process either',
      ext: '.js',
      source:
        `const promises = require(${entry});\n` +
        `promises.getProcessInfo().catch((e) => require('node:fs').writeFileSync(process.argv[2], e.code));\n`,
    },
    {
      // Threads inside a windowed call at every moment: the exit neither waits for them nor
      // joins them on the way out (the module's unload runs while they are still in a call).
      // No network calls: under Wine 8 a process that exits while a thread reads the interfaces
      // now and then never ends, with or without norvane (node/exit_hang.check.js).
      what: 'process.exit() while windowed calls are always in flight exits, with its code',
      ext: '.js',
      source:
        `const promises = require(${entry});\n` +
        `const again = (name) => promises[name]().then(() => again(name));\n` +
        `for (const name of ['getCpuInfo', 'getCurrentProcessInfo', 'getCurrentProcessInfo', 'getCpuInfo', 'getGpuInfo'])\n` +
        `  for (let i = 0; i < 4; i++) again(name);\n` +
        `setTimeout(() => { require('node:fs').writeFileSync(process.argv[2], 'exiting'); process.exit(7); }, 500);\n`,
      status: 7,
    },
  ];
  for (const { what, ext, source, status = 0 } of cases) {
    test(what, () => {
      const r = runChild(source, { ext, timeout: 60000 });
      assert.ifError(r.error);
      assert.strictEqual(r.status, status, `exit status (signal ${r.signal}, killed at the limit if null); stderr: ${r.stderr}`);
      assert.ok(r.output.length > 0 && !/undefined/.test(r.output), `the child wrote ${r.output}`);
    });
  }
});

describe('worker threads', () => {
  test('the Promise API works from a worker thread', async () => {
    const source = `
      const { parentPort } = require('node:worker_threads');
      const promises = require(${JSON.stringify(ENTRY)});
      Promise.all([
        promises.getMemoryInfo(),
        promises.getCurrentProcessInfo(),
        promises.getProcessInfo('x').catch((e) => ({ message: e.message, code: e.code })),
      ]).then((r) => parentPort.postMessage(r));`;
    const worker = new Worker(source, { eval: true });
    const [memory, me, failure] = await new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    await worker.terminate();
    assertRecord('getMemoryInfo', memory);
    assertRecord('getCurrentProcessInfo', me);
    assert.strictEqual(me.pid, process.pid);
    assert.strictEqual(failure.code, 'NumberExpected');
    assert.match(failure.message, /String/);
  });

  // In a child, so that a crash shows as its exit status. Workers load the package, start calls
  // of every kind and are stopped while the calls run (terminate(), and process.exit() inside a
  // worker); the threads finish their windows afterwards. Where only workers load the extension
  // (the main thread never does), the last worker's end unloads it, under the running threads
  // unless each keeps it loaded.
  const workerSource =
    `const { parentPort, workerData } = require('node:worker_threads');\n` +
    `const promises = require(${JSON.stringify(ENTRY)});\n` +
    `const names = ${JSON.stringify(NAMES)};\n` +
    `for (let i = 0; i < 27; i++) promises[names[i % 9]](process.pid).catch(() => {});\n` +
    `parentPort.postMessage('started');\n` +
    `if (workerData === 'exit') setTimeout(() => process.exit(0), 30);\n`;
  const tornDown = (mainLoadsToo) =>
    `const { Worker } = require('node:worker_threads');\n` +
    `const fs = require('node:fs');\n` +
    `(async () => {\n` +
    `  const main = ${mainLoadsToo} ? require(${JSON.stringify(ENTRY)}) : null;\n` +
    `  for (let round = 0; round < 6; round++) {\n` +
    `    const worker = new Worker(${JSON.stringify(workerSource)}, { eval: true, workerData: round % 2 ? 'exit' : 'terminate' });\n` +
    `    await new Promise((resolve) => worker.once('message', resolve));\n` +
    `    if (round % 2 === 0) await new Promise((r) => setTimeout(r, round * 20)).then(() => worker.terminate());\n` +
    `    else await new Promise((resolve) => worker.once('exit', resolve));\n` +
    `  }\n` +
    `  await new Promise((r) => setTimeout(r, 1500));\n` +
    `  const last = main ? await main.getMemoryInfo() : { total: 1 };\n` +
    `  fs.writeFileSync(process.argv[2], 'alive ' + last.total);\n` +
    `})();\n`;
  for (const mainLoadsToo of [true, false]) {
    test(`environments torn down with calls in flight (${mainLoadsToo ? 'the main thread uses the package too' : 'only workers load it'})`, () => {
      const r = runChild(tornDown(mainLoadsToo), { timeout: 120000 });
      assert.ifError(r.error);
      assert.strictEqual(r.status, 0, `exit status (signal ${r.signal}); stderr: ${r.stderr}`);
      assert.match(r.output, /^alive \d+$/);
    });
  }
});

// Environments torn down again and again while more windowed calls are in flight than the
// extension has threads, so that running calls, calls still waiting for a thread and calls in
// their window are all dropped. Exact figures only: the threads of the process and the handle slot (a handle
// left open raises it). The heap is printed, not bounded: workers' own starts and ends move it by
// hundreds of KB, and more without calls than with them.
test('environments torn down with calls in flight: their threads end, and no handle stays open for each environment or call', (t) => {
  const ownFigures = path.join(fixturesDir, 'reliability', 'own_figures_fixture.node');
  const worker =
    `const { parentPort } = require('node:worker_threads');\n` +
    `const promises = require(${JSON.stringify(ENTRY)});\n` +
    `const names = ['getCpuInfo', 'getProcessInfo', 'getCurrentProcessInfo'];\n` +
    `for (let i = 0; i < 100; i++) promises[names[i % 3]](process.pid).catch(() => {});\n` +
    `parentPort.postMessage('started');\n`;
  const r = runChild(
    `const { Worker } = require('node:worker_threads');\n` +
      `const fs = require('node:fs');\n` +
      `const { ownFigures } = require(${JSON.stringify(ownFigures)});\n` +
      `const pause = (ms) => new Promise((r) => setTimeout(r, ms));\n` +
      `let busiest = 0;\n` +
      `async function round() {\n` +
      `  const worker = new Worker(${JSON.stringify(worker)}, { eval: true });\n` +
      `  await new Promise((resolve) => worker.once('message', resolve));\n` +
      `  busiest = Math.max(busiest, ownFigures().threads);\n` +
      `  await pause(30);\n` +
      `  busiest = Math.max(busiest, ownFigures().threads);\n` +
      `  await worker.terminate();\n` +
      `}\n` +
      // Settled: no thread of a torn-down environment left (they end after their call), or 30 s;
      // then the lowest handle slot of samples taken after a full garbage collection each (a
      // Worker object that is garbage still holds handles of its thread), until it is back to
      // where it was or 10 s have passed, so that a handle some thread of the process holds for a
      // moment is not counted: on two busy processors one was still held after a second in 1 run
      // of 6, under both Wines and before any of this code changed, while a handle left open
      // keeps the slot up for good.
      `require('node:v8').setFlagsFromString('--expose-gc');\n` +
      `const gc = require('node:vm').runInNewContext('gc');\n` +
      `async function settled(threads, slot) {\n` +
      `  for (let i = 0; i < 300 && ownFigures().threads > threads; i++) await pause(100);\n` +
      `  const samples = [];\n` +
      `  for (let i = 0; i < 50 && !(samples.length >= 5 && Math.min(...samples.map((f) => f.handleSlot)) <= slot); i++) {\n` +
      `    gc();\n` +
      `    samples.push(ownFigures());\n` +
      `    await pause(200);\n` +
      `  }\n` +
      `  return { ...samples[0], handleSlot: Math.min(...samples.map((f) => f.handleSlot)) };\n` +
      `}\n` +
      `(async () => {\n` +
      `  for (let i = 0; i < 3; i++) await round();\n` +
      `  await pause(1000);\n` +
      `  gc();\n` +
      `  const before = ownFigures();\n` +
      `  busiest = 0;\n` +
      `  for (let i = 0; i < 20; i++) await round();\n` +
      `  const after = await settled(before.threads, before.handleSlot);\n` +
      `  fs.writeFileSync(process.argv[2], JSON.stringify({ before, after, busiest }));\n` +
      `})();\n`,
    { timeout: 180000 },
  );
  assert.ifError(r.error);
  assert.strictEqual(r.status, 0, `exit status (signal ${r.signal}); stderr: ${r.stderr}`);
  const { before, after, busiest } = JSON.parse(r.output);
  t.diagnostic(`threads ${before.threads} -> ${after.threads} (${busiest} with calls in flight), ` +
    `handle slot ${before.handleSlot} -> ${after.handleSlot}, heap ${((after.heapBusy - before.heapBusy) / 1024).toFixed(1)} KB`);
  // The process list counts a thread once it runs, so not always all of them at one sample; the
  // worker's own is one, the module's threads the others.
  assert.ok(busiest > before.threads + 1, `the calls ran on threads of their own: ${before.threads} -> ${busiest}`);
  assert.ok(after.threads <= before.threads, `threads ${before.threads} before, ${after.threads} after`);
  // A handle left open per environment torn down (its thread's, its event's) or per call would
  // raise the slot by 20 or by thousands. Fewer stay open, and only under load, and that is an
  // open fault, not yet explained: with getCpuInfo and getProcessInfo calls in flight together
  // (neither alone, nor workers without calls), 3 to 7 handles in 1 run of 3 on busy
  // processors were not given back for the rest of the process's life (Wine 8 and 10 alike, and
  // before this session's changes: 1 in 6 runs); the bound below still fails on either leak.
  assert.ok(after.handleSlot - before.handleSlot < 20, `handles left open: slot ${before.handleSlot} -> ${after.handleSlot}`);
  if (after.handleSlot > before.handleSlot) t.diagnostic(`${after.handleSlot - before.handleSlot} handles not given back (the open fault above)`);
});

test('a caller in a single-threaded COM apartment still gets the adapter', () => {
  // In a child: the apartment, once entered, stays with the thread.
  const r = runChild(
    `const fs = require('node:fs');\n` +
      `const fixture = require(${JSON.stringify(apartmentFixture)});\n` +
      `const norvane = require(${JSON.stringify(PACKAGE_DIR)});\n` +
      `const promises = require(${JSON.stringify(ENTRY)});\n` +
      `const entered = fixture.enterSingleThreadedApartment();\n` +
      `const sync = norvane.getGpuInfo();\n` +
      `promises.getGpuInfo().then((gpu) => fs.writeFileSync(process.argv[2], JSON.stringify({ entered, sync, gpu })));\n`,
  );
  assert.strictEqual(r.status, 0, `exit status (signal ${r.signal}); stderr: ${r.stderr}`);
  const { entered, sync, gpu } = JSON.parse(r.output);
  assert.strictEqual(entered, 0, 'the thread entered a single-threaded apartment (S_OK)');
  // The condition is real: on this very thread the synchronous call finds no adapter.
  assert.strictEqual(sync, null);
  assertRecord('getGpuInfo', gpu);
  assert.ok(gpu !== null && gpu.model.length > 0, `the Promise form found ${JSON.stringify(gpu)}`);
});

// require('norvane/promises'): the same nine functions, each a Promise of the same record, worked
// out off the calling thread; errors as the synchronous calls throw them; nothing that keeps a
// process alive; a caller in a single-threaded COM apartment or in a worker thread served alike.
'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { PACKAGE_DIR, NAMES, apartmentFixture, assertRecord, argumentsOf, runChild } = require('./package_support.js');

const norvane = require(PACKAGE_DIR);
const promises = require(path.join(PACKAGE_DIR, 'promises.js'));

test('the nine names in the binary\'s order, each giving a Promise of the record', async () => {
  assert.deepStrictEqual(Object.keys(promises), NAMES);
  for (const name of NAMES) {
    assert.strictEqual(promises[name].name, name);
    const pending = promises[name](...argumentsOf(name));
    assert.ok(pending instanceof Promise, `${name} returns a Promise`);
    const value = await pending;
    assertRecord(name, value);
    const sync = norvane[name](...argumentsOf(name));
    // Same shape as the synchronous record, key for key (the GPU's null included).
    if (value === null || sync === null) assert.strictEqual(value, sync, name);
    else assert.deepStrictEqual(Object.keys(value), Object.keys(sync), name);
  }
});

test('the records keep their kinds across the thread: Date, numbers, nested arrays', async () => {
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
  // The Unknown record has no CPU or memory share, as the synchronous one.
  assert.deepStrictEqual(Object.keys(unknown), Object.keys(norvane.getProcessInfo(4000000000)));
  assert.strictEqual(unknown.name, 'Unknown');
  assert.ok(!('cpuUsage' in unknown) && !('memoryUsage' in unknown));
});

describe('errors reject with the synchronous call\'s message and code', () => {
  const cases = [
    ['no argument', []],
    ['a string of digits', ['123']],
    ['a string', ['x']],
    ['null', [null]],
    ['an object', [{ pid: 1 }]],
    ['a symbol', [Symbol('pid')]],
    ['a function', [() => 1]],
  ];
  for (const [what, args] of cases) {
    test(what, async () => {
      let thrown;
      try {
        norvane.getProcessInfo(...args);
      } catch (e) {
        thrown = e;
      }
      assert.ok(thrown, 'the synchronous call throws');
      assert.strictEqual(thrown.code, 'NumberExpected');
      await assert.rejects(promises.getProcessInfo(...args), (e) => {
        assert.ok(e instanceof Error);
        assert.strictEqual(e.message, thrown.message);
        assert.strictEqual(e.code, thrown.code);
        return true;
      });
    });
  }
});

test('the calling thread\'s event loop runs while getCpuInfo measures', async () => {
  let ticks = 0;
  const timer = setInterval(() => ticks++, 10);
  let immediate = false;
  setImmediate(() => (immediate = true));
  try {
    const cpu = await promises.getCpuInfo();
    assertRecord('getCpuInfo', cpu);
  } finally {
    clearInterval(timer);
  }
  // Worked out on the calling thread, the record would be ready before any callback ran.
  assert.ok(immediate, 'a setImmediate callback ran before the record arrived');
  assert.ok(ticks >= 2, `a 10 ms interval fired ${ticks} times during the 200 ms window`);
});

test('more calls at once than the pool has threads are all answered', async () => {
  const calls = Array.from({ length: 12 }, (_, i) =>
    i % 3 === 0 ? promises.getProcessInfo('bad').then(() => 'resolved', (e) => e.code) : promises.getHostInfo(),
  );
  const results = await Promise.all(calls);
  results.forEach((r, i) => {
    if (i % 3 === 0) assert.strictEqual(r, 'NumberExpected');
    else assertRecord('getHostInfo', r);
  });
});

describe('nothing keeps the process alive', () => {
  const entry = JSON.stringify(path.join(PACKAGE_DIR, 'promises.js'));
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
  ];
  for (const { what, ext, source } of cases) {
    test(what, () => {
      const r = runChild(source, { ext, timeout: 60000 });
      assert.ifError(r.error);
      assert.strictEqual(r.status, 0, `exit status (signal ${r.signal})`);
      assert.ok(r.output.length > 0 && !/undefined/.test(r.output), `the child wrote ${r.output}`);
    });
  }
});

test('a caller in a single-threaded COM apartment still gets the adapter', () => {
  // In a child: the apartment, once entered, stays with the thread.
  const r = runChild(
    `const fs = require('node:fs');\n` +
      `const fixture = require(${JSON.stringify(apartmentFixture)});\n` +
      `const norvane = require(${JSON.stringify(PACKAGE_DIR)});\n` +
      `const promises = require(${JSON.stringify(path.join(PACKAGE_DIR, 'promises.js'))});\n` +
      `const entered = fixture.enterSingleThreadedApartment();\n` +
      `const sync = norvane.getGpuInfo();\n` +
      `promises.getGpuInfo().then((gpu) => fs.writeFileSync(process.argv[2], JSON.stringify({ entered, sync, gpu })));\n`,
  );
  assert.strictEqual(r.status, 0);
  const { entered, sync, gpu } = JSON.parse(r.output);
  assert.strictEqual(entered, 0, 'the thread entered a single-threaded apartment (S_OK)');
  // The condition is real: on this very thread the synchronous call finds no adapter.
  assert.strictEqual(sync, null);
  assertRecord('getGpuInfo', gpu);
  assert.ok(gpu !== null && gpu.model.length > 0, `the Promise form found ${JSON.stringify(gpu)}`);
});

test('the Promise API works from a worker thread', async () => {
  const source = `
    const { parentPort } = require('node:worker_threads');
    const promises = require(${JSON.stringify(path.join(PACKAGE_DIR, 'promises.js'))});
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

// A call that is never answered would hang the suite; the time limit turns that into a failure.
test('a worker thread that stops during a call rejects that call, and the next call gets a new one', { timeout: 60000 }, async (t) => {
  // A copy of the package whose worker stops its thread on every getHostInfo (its listener runs
  // before the real worker's) and answers the rest through the real worker.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-pool-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const f of ['index.js', 'promises.js', 'worker.js']) {
    fs.copyFileSync(path.join(PACKAGE_DIR, f), path.join(dir, f === 'worker.js' ? 'real_worker.js' : f));
  }
  // The package's own binary (a loaded DLL cannot be deleted afterwards, so it is not copied).
  fs.writeFileSync(path.join(dir, 'binary.js'), `module.exports = require(${JSON.stringify(path.join(PACKAGE_DIR, 'binary.js'))});\n`);
  fs.writeFileSync(
    path.join(dir, 'worker.js'),
    `const { parentPort } = require('node:worker_threads');\n` +
      `parentPort.on('message', (m) => { if (m.name === 'getHostInfo') process.exit(3); });\n` +
      `require('./real_worker.js');\n`,
  );
  const pool = require(path.join(dir, 'promises.js'));
  await assert.rejects(pool.getHostInfo(), (e) => {
    assert.strictEqual(e.code, 'ERR_NORVANE_WORKER_EXITED');
    assert.match(e.message, /exit code 3/);
    return true;
  });
  assertRecord('getMemoryInfo', await pool.getMemoryInfo());
  const [first, second] = await Promise.allSettled([pool.getHostInfo(), pool.getDiskInfo()]);
  assert.strictEqual(first.status, 'rejected');
  assert.strictEqual(second.status, 'fulfilled');
  assertRecord('getDiskInfo', second.value);
});

// getProcessInfo and getCurrentProcessInfo on this node.exe and on child node.exe processes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { performance } = require('node:perf_hooks');
const { loadAddon, nowSeconds, inWorker } = require('../support.js');
const { withOwnCpuTime } = require('./busy_threads.js');

const addon = loadAddon();
const FOUND = ['pid', 'name', 'startTime', 'runTime', 'cpuUsage', 'memoryUsage', 'usedMemory'];
const NOT_FOUND = ['pid', 'name', 'startTime', 'runTime', 'usedMemory'];
const MB = 1024 * 1024;
// Windows identifiers are multiples of four and Wine's are small: no process has this one.
const NO_SUCH_PID = 4294967292;

// Two decimals computed in double precision, kept in single precision.
const twoDecimals = (x) => Math.fround(Math.round(x * 100) / 100);

function timed(fn) {
  const start = performance.now();
  const value = fn();
  return { value, ms: performance.now() - start };
}

test('a running process: properties in order, figures in their precision', () => {
  const info = addon.getProcessInfo(process.pid);
  assert.deepStrictEqual(Object.keys(info), FOUND);
  assert.strictEqual(info.pid, process.pid);
  assert.strictEqual(info.name, 'node.exe');
  assert.ok(Number.isInteger(info.startTime) && Number.isInteger(info.runTime));
  assert.strictEqual(info.cpuUsage, twoDecimals(info.cpuUsage));
  assert.strictEqual(info.memoryUsage, twoDecimals(info.memoryUsage));
  // The share of the same ullTotalPhys that libuv reports as the total memory.
  const workingSet = info.usedMemory * MB;
  assert.ok(Number.isInteger(workingSet), `usedMemory ${info.usedMemory} is not whole bytes`);
  assert.strictEqual(info.memoryUsage, twoDecimals((workingSet / os.totalmem()) * 100));
});

test('by identifier and as the current process: the same process', () => {
  const byPid = addon.getProcessInfo(process.pid);
  const current = addon.getCurrentProcessInfo();
  assert.deepStrictEqual(Object.keys(current), FOUND);
  assert.strictEqual(current.pid, process.pid);
  assert.strictEqual(current.name, 'node.exe');
  assert.strictEqual(current.startTime, byPid.startTime);
  // The process was made before node's own clock started (startTime is in whole seconds), and
  // not long before: Wine loading node.exe on a loaded machine took over 2 s, not a minute.
  const started = Date.now() / 1000 - process.uptime();
  assert.ok(current.startTime <= started + 1 && current.startTime > started - 60, `startTime ${current.startTime}, node ${started}`);
  const now = nowSeconds();
  assert.ok(Math.abs(current.startTime + current.runTime - now) <= 1);
});

test('usedMemory is the working set of the process', () => {
  const before = process.memoryUsage().rss;
  const info = addon.getCurrentProcessInfo();
  const after = process.memoryUsage().rss;
  const low = Math.min(before, after) / MB - 8;
  const high = Math.max(before, after) / MB + 8;
  assert.ok(info.usedMemory >= low && info.usedMemory <= high, `usedMemory ${info.usedMemory}, rss ${before / MB}..${after / MB}`);
});

test('a process that is found is sampled over at least the 200 ms window', () => {
  const { value, ms } = timed(() => addon.getCurrentProcessInfo());
  assert.strictEqual(value.name, 'node.exe');
  assert.ok(ms >= 199, `returned after ${ms} ms`);
});

test('an identifier that no process has: the Unknown record, without the sampling wait', () => {
  const { value: info, ms } = timed(() => addon.getProcessInfo(NO_SUCH_PID));
  const now = nowSeconds();
  assert.deepStrictEqual(Object.keys(info), NOT_FOUND);
  assert.strictEqual(info.pid, NO_SUCH_PID);
  assert.strictEqual(info.name, 'Unknown');
  assert.strictEqual(info.startTime, 0);
  assert.ok(Math.abs(info.runTime - now) <= 1, `runTime ${info.runTime}, now ${now}`);
  assert.strictEqual(info.usedMemory, 0);
  assert.ok(!('cpuUsage' in info) && !('memoryUsage' in info));
  // Nothing to sample, so no window to wait for.
  assert.ok(ms < 200, `returned after ${ms} ms`);
});

// A child node.exe that writes a marker file once it has started and then runs `body`. Its
// standard streams are ignored: under Wine a child must not inherit our redirected descriptors.
function child(marker, body) {
  const script = `require('fs').writeFileSync(${JSON.stringify(marker)}, 'up'); ${body}`;
  return spawn(process.execPath, ['-e', script], { stdio: 'ignore', windowsHide: true });
}

async function waitFor(file) {
  for (let i = 0; i < 200; i++) {
    if (fs.existsSync(file)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${file} never appeared`);
}

test('a busy child shows a CPU usage far above an idle one', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-cpu-'));
  const busy = child(path.join(dir, 'busy'), 'for (;;) {}');
  const idle = child(path.join(dir, 'idle'), 'setInterval(() => {}, 1000);');
  try {
    await waitFor(path.join(dir, 'busy'));
    await waitFor(path.join(dir, 'idle'));
    // Let the idle child finish the work of starting up.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const spawned = nowSeconds();
    const busyInfo = addon.getProcessInfo(busy.pid);
    const idleInfo = addon.getProcessInfo(idle.pid);
    for (const info of [busyInfo, idleInfo]) {
      assert.deepStrictEqual(Object.keys(info), FOUND);
      assert.strictEqual(info.name, 'node.exe');
      assert.ok(Math.abs(info.startTime - spawned) <= 15, `startTime ${info.startTime}, now ${spawned}`);
      assert.ok(info.usedMemory > 1);
    }
    // One busy thread is about 100 % of one logical processor.
    assert.ok(busyInfo.cpuUsage > 50, `busy child ${busyInfo.cpuUsage} %`);
    assert.ok(idleInfo.cpuUsage < 20, `idle child ${idleInfo.cpuUsage} %`);
    assert.ok(busyInfo.cpuUsage > idleInfo.cpuUsage + 40);
  } finally {
    busy.kill();
    idle.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a busy thread of this process shows in its own CPU usage', async () => {
  // Each reading is taken with the process's own CPU time over the same call: a spinning thread
  // has a whole processor only when the machine has one to spare (beside other busy programs it
  // got less than half of one), and what it did get is what its CPU usage must show.
  const idle = withOwnCpuTime(() => addon.getCurrentProcessInfo());
  // The worker spins while the main thread waits in the sampling window.
  const spinner = new Worker('const end = Date.now() + 5000; while (Date.now() < end) {}', { eval: true });
  try {
    await new Promise((resolve) => spinner.once('online', resolve));
    await new Promise((resolve) => setTimeout(resolve, 100));
    const busy = withOwnCpuTime(() => addon.getCurrentProcessInfo());
    const figures = `busy ${busy.value.cpuUsage} % (own time ${busy.ofOneProcessor.toFixed(1)} %), ` +
      `idle ${idle.value.cpuUsage} % (own time ${idle.ofOneProcessor.toFixed(1)} %)`;
    assert.ok(busy.ofOneProcessor >= 25, `the spinning thread hardly ran: ${figures}`);
    // Percent of one processor: a whole busy thread is about 100, not 100 over the processor count.
    assert.ok(busy.value.cpuUsage > busy.ofOneProcessor / 2, figures);
    assert.ok(busy.value.cpuUsage > idle.value.cpuUsage + 0.4 * (busy.ofOneProcessor - idle.ofOneProcessor), figures);
  } finally {
    await spinner.terminate();
  }
});

test('an ended process is no longer found', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-end-'));
  const marker = path.join(dir, 'up');
  const quick = child(marker, 'setInterval(() => {}, 1000);');
  try {
    await waitFor(marker);
    assert.strictEqual(addon.getProcessInfo(quick.pid).name, 'node.exe');
    const exited = new Promise((resolve) => quick.once('exit', resolve));
    quick.kill();
    await exited;
    const info = addon.getProcessInfo(quick.pid);
    assert.deepStrictEqual(Object.keys(info), NOT_FOUND);
    assert.strictEqual(info.name, 'Unknown');
  } finally {
    quick.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('calls on several worker threads at once each describe this process', async () => {
  const body = `return { info: addon.getProcessInfo(workerData), memory: addon.getMemoryInfo() };`;
  const runs = Array.from({ length: 4 }, () => inWorker(body, process.pid));
  const mainInfo = addon.getCurrentProcessInfo();
  for (const { info, memory } of await Promise.all(runs)) {
    assert.deepStrictEqual(Object.keys(info), FOUND);
    assert.strictEqual(info.name, 'node.exe');
    assert.strictEqual(info.startTime, mainInfo.startTime);
    assert.strictEqual(memory.total, addon.getMemoryInfo().total);
  }
});

test('arguments that are not numbers throw NumberExpected naming the type received', () => {
  const cases = [
    { what: 'no argument', args: [], type: 'Undefined' },
    { what: 'undefined', args: [undefined], type: 'Undefined' },
    { what: 'null', args: [null], type: 'Null' },
    { what: 'a boolean', args: [true], type: 'Boolean' },
    { what: 'a string of digits', args: [String(process.pid)], type: 'String' },
    { what: 'a symbol', args: [Symbol('pid')], type: 'Symbol' },
    { what: 'an object', args: [{ valueOf: () => process.pid }], type: 'Object' },
    { what: 'an array', args: [[process.pid]], type: 'Object' },
    { what: 'a function', args: [() => process.pid], type: 'Function' },
    // Node-API's value types beyond External have no name of their own here; the message still
    // says that it was a BigInt.
    { what: 'a BigInt', args: [BigInt(process.pid)], type: 'Unknown (a BigInt)' },
  ];
  for (const c of cases) {
    assert.throws(
      () => addon.getProcessInfo(...c.args),
      (e) => {
        assert.ok(e instanceof Error, c.what);
        assert.strictEqual(e.code, 'NumberExpected', c.what);
        assert.ok(e.message.includes(c.type), `${c.what}: "${e.message}"`);
        assert.ok(e.message.includes('unsigned 32-bit integer'), `${c.what}: "${e.message}"`);
        return true;
      },
      c.what,
    );
  }
});

test('numbers are taken as napi_get_value_uint32 converts them; further arguments are ignored', () => {
  const cases = [
    { what: 'negative', arg: -4, pid: 4294967292 },
    { what: 'fraction', arg: NO_SUCH_PID + 0.75, pid: NO_SUCH_PID },
    { what: 'NaN', arg: NaN, pid: 0 },
    { what: 'infinity', arg: Infinity, pid: 0 },
    { what: 'above 2^32', arg: 2 ** 32 + NO_SUCH_PID, pid: NO_SUCH_PID },
    // Beyond 2^63 too the value is taken modulo 2^32, not through a 64-bit integer (which cannot
    // hold it).
    { what: '1e20', arg: 1e20, pid: 1661992960 },
    { what: '-1e20', arg: -1e20, pid: 2632974336 },
    { what: 'negative zero', arg: -0, pid: 0 },
    // The examples the README gives.
    { what: '-1', arg: -1, pid: 4294967295 },
    { what: '1.5', arg: 1.5, pid: 1 },
    { what: 'minus infinity', arg: -Infinity, pid: 0 },
    { what: '2^32 + this process', arg: 2 ** 32 + process.pid, pid: process.pid },
  ];
  for (const c of cases) {
    assert.strictEqual(addon.getProcessInfo(c.arg).pid, c.pid, c.what);
  }
  const info = addon.getProcessInfo(process.pid, NO_SUCH_PID, 'more');
  assert.strictEqual(info.pid, process.pid);
  assert.strictEqual(info.name, 'node.exe');
  assert.strictEqual(addon.getProcessInfo(4, 5).pid, 4);
});

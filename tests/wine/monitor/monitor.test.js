// require('norvane/monitor'): the sample's shape and units, what is absent under Wine and why,
// the process snapshot, and bad input refused before anything starts.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PACKAGE_DIR, monitorModule } = require('./monitor_support.js');
const { WINE_VERSION } = require('../support.js');

const { createMonitor, getProcesses, getProcess, createMonitorApi } = monitorModule;

const MODES = ['user', 'kernel', 'interrupt', 'dpc', 'idle'];
const PROCESS_KEYS = ['pid', 'parentPid', 'name', 'startTime', 'userSeconds', 'kernelSeconds', 'workingSet', 'privateBytes', 'handles', 'threads'];

function assertWholeBytes(value, what) {
  assert.ok(Number.isSafeInteger(value) && value >= 0, `${what}: ${value}`);
}

test('a sample: cumulative seconds per processor numbered as Windows does, shares adding up to 100', () => {
  const monitor = createMonitor();
  try {
    const s = monitor.sampleSync();
    // Under Wine gpuProcesses and temperatures are absent (no such counters): sensors.test.js.
    assert.deepStrictEqual(Object.keys(s), ['time', 'interval', 'cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'gpus', 'power']);
    assert.ok(s.time instanceof Date && Math.abs(s.time - Date.now()) < 60000);
    assert.ok(s.interval > 0, 'computed against the baseline');
    assert.strictEqual(s.cpu.processors.length, os.cpus().length);
    s.cpu.processors.forEach((p, i) => {
      assert.deepStrictEqual([p.group, p.number, p.cpu], [0, i, i], 'one group here, numbered from 0');
      assert.deepStrictEqual(Object.keys(p.seconds), MODES);
    });
    for (const m of MODES) {
      const sum = s.cpu.processors.reduce((a, p) => a + p.seconds[m], 0);
      assert.ok(Math.abs(sum - s.cpu.seconds[m]) < 1e-6 * Math.max(1, sum), `machine ${m} seconds are the processors' sum`);
    }
    // Shares of one interval: the five modes split the time, usage is everything but idle.
    for (const figures of [s.cpu, ...s.cpu.processors]) {
      if (figures.usage === undefined) continue;
      const total = MODES.reduce((a, m) => a + figures.modes[m], 0);
      assert.ok(Math.abs(total - 100) < 1e-6, `modes add up to 100: ${total}`);
      assert.ok(Math.abs(figures.usage - (100 - figures.modes.idle)) < 1e-6);
    }
  } finally {
    monitor.close();
  }
});

test('memory and volumes in exact bytes; what Wine does not give is absent, not 0', () => {
  const monitor = createMonitor();
  try {
    const s = monitor.sampleSync();
    for (const key of ['total', 'available', 'used', 'commitTotal', 'commitLimit']) assertWholeBytes(s.memory[key], key);
    assert.strictEqual(s.memory.used + s.memory.available, s.memory.total);
    const memTotalKiB = Number(/MemTotal:\s+(\d+)/.exec(fs.readFileSync('Z:\\proc\\meminfo', 'utf8'))[1]);
    assert.ok(Math.abs(s.memory.total - memTotalKiB * 1024) <= 4096, 'total within a page of MemTotal');
    // Wine's commit limit is physical memory, the host's swap and two pages: swap exactly when
    // the host has some.
    const swapKiB = Number(/SwapTotal:\s+(\d+)/.exec(fs.readFileSync('Z:\\proc\\meminfo', 'utf8'))[1]);
    assert.strictEqual('swapTotal' in s.memory, swapKiB * 1024 >= 1 << 20);

    const c = s.volumes.find((v) => v.mount === 'C:');
    assert.ok(c, s.volumes.map((v) => v.mount).join());
    assert.deepStrictEqual(Object.keys(c), ['mount', 'fileSystem', 'totalBytes', 'freeBytes', 'availableBytes'], 'no label: absent');
    for (const key of ['totalBytes', 'freeBytes', 'availableBytes']) assertWholeBytes(c[key], key);
    assert.ok(c.availableBytes <= c.freeBytes && c.freeBytes <= c.totalBytes);

    // Wine refuses the disk performance request for every disk, and there is no NVML here.
    assert.deepStrictEqual(s.disks, []);
    assert.deepStrictEqual(s.gpus, []);
    // Wine lists the transfer and operation counts and the page faults of every process as 0: not
    // figures, so absent.
    for (const p of s.processes) {
      for (const key of ['readBytes', 'writeBytes', 'readBytesPerSecond', 'writeBytesPerSecond', 'otherBytes', 'readOperations', 'writeOperations', 'otherOperations', 'pageFaults']) {
        assert.ok(!(key in p), `${p.name}: ${key} absent`);
      }
    }
  } finally {
    monitor.close();
  }
});

// The interfaces Wine sees are Linux's, with Linux's counters: read from /sys just before and
// just after the sample, they bracket its figures. The link speed is each Wine's own answer, not
// Linux's: Wine 8 gives 0 for every interface (so the sample has none), Wine 10 1,000,000 bits a
// second for every interface, whatever /sys says (eth0 here: unknown; a veth pair: 10 Gbit/s).
const WINE_LINK_SPEED = { 8: undefined, 10: 1000000 }[WINE_VERSION];
test('network interfaces: Linux counters bracketed, rates against the previous reading, the link speed each Wine gives (8: none, 10: 1 Mbit/s)', () => {
  const monitor = createMonitor();
  try {
    const stat = (name, counter) => Number(fs.readFileSync(`Z:\\sys\\class\\net\\${name}\\statistics\\${counter}`, 'utf8'));
    const names = fs.readdirSync('Z:\\sys\\class\\net');
    const counters = ['rx_bytes', 'tx_bytes', 'rx_packets', 'tx_packets'];
    const before = Object.fromEntries(names.map((n) => [n, counters.map((c) => stat(n, c))]));
    const s = monitor.sampleSync();
    const after = Object.fromEntries(names.map((n) => [n, counters.map((c) => stat(n, c))]));
    assert.deepStrictEqual(s.interfaces.map((i) => i.name).sort(), [...names].sort());
    for (const i of s.interfaces) {
      assert.deepStrictEqual(Object.keys(i).slice(0, 4), ['name', 'index', 'up', 'kind']);
      assert.strictEqual(typeof i.up, 'boolean');
      // Wine marks every interface but loopback as a hardware adapter.
      assert.strictEqual(i.kind, i.name === 'lo' ? 'loopback' : 'physical', i.name);
      assert.strictEqual(i.linkSpeed, WINE_LINK_SPEED, `${i.name}: Wine ${WINE_VERSION}'s link speed`);
      const figures = [i.receivedBytes, i.sentBytes, i.receivedPackets, i.sentPackets];
      figures.forEach((v, k) => {
        assert.ok(v >= before[i.name][k] && v <= after[i.name][k], `${i.name} ${counters[k]}: ${v} within [${before[i.name][k]}, ${after[i.name][k]}]`);
      });
      for (const rate of ['receivedBytesPerSecond', 'sentBytesPerSecond', 'receivedPacketsPerSecond', 'sentPacketsPerSecond']) {
        assert.ok(i[rate] >= 0, `${i.name}: ${rate} against the baseline`);
      }
    }
    // The machine's traffic: the physical interfaces' counters and rates, loopback's left out.
    const physical = s.interfaces.filter((i) => i.kind === 'physical');
    const sum = (list, field) => list.reduce((a, i) => a + i[field], 0);
    assert.deepStrictEqual(s.network, {
      interfaces: physical.length,
      receivedBytes: sum(physical, 'receivedBytes'),
      sentBytes: sum(physical, 'sentBytes'),
      receivedBytesPerSecond: sum(physical, 'receivedBytesPerSecond'),
      sentBytesPerSecond: sum(physical, 'sentBytesPerSecond'),
    });
  } finally {
    monitor.close();
  }
});

test('the process snapshot: this process with its parent, figures, and null for a missing pid', () => {
  const all = getProcesses();
  const mine = all.find((p) => p.pid === process.pid);
  assert.ok(mine, 'this node.exe is listed');
  assert.deepStrictEqual(Object.keys(mine), PROCESS_KEYS);
  assert.strictEqual(mine.name, 'node.exe');
  assert.strictEqual(mine.parentPid, process.ppid);
  assert.ok(mine.startTime instanceof Date && mine.startTime <= new Date());
  assert.ok(Date.now() - mine.startTime < process.uptime() * 1000 + 60000);
  assert.ok(mine.workingSet > 1 << 20 && mine.privateBytes > 1 << 20 && mine.threads >= 1);
  assert.ok(mine.userSeconds + mine.kernelSeconds > 0);
  const one = getProcess(process.pid);
  assert.deepStrictEqual(Object.keys(one), PROCESS_KEYS);
  assert.strictEqual(one.startTime.getTime(), mine.startTime.getTime());
  const taken = new Set(all.map((p) => p.pid));
  let missing = 4000000000;
  while (taken.has(missing)) missing++;
  assert.strictEqual(getProcess(missing), null);
  assert.strictEqual(getProcess(0xffffffff), null);
});

test('sample() settles on the module thread with the same shape; samples follow one another', async () => {
  const monitor = createMonitor();
  try {
    const [a, b, c] = await Promise.all([monitor.sample(), monitor.sample(), monitor.sample()]);
    for (const s of [a, b, c]) assert.deepStrictEqual(Object.keys(s), Object.keys(monitor.sampleSync()));
    // Each reading follows the previous one: no interval is counted twice.
    const times = [a, b, c].map((s) => s.time.getTime()).sort((x, y) => x - y);
    assert.ok(times[0] <= times[1] && times[1] <= times[2]);
    const mine = c.processes.find((p) => p.pid === process.pid);
    assert.ok(mine && typeof mine.cpuUsage === 'number' && mine.cpuUsage >= 0, 'a process seen before has a usage');
  } finally {
    monitor.close();
  }
});

test('a first sample asked for at once covers at least 200 ms, by either call', async () => {
  for (const take of [(m) => m.sampleSync(), (m) => m.sample()]) {
    const monitor = createMonitor();
    try {
      const first = await take(monitor);
      assert.ok(first.interval >= 0.2, `the first sample covers ${first.interval} s`);
      assert.ok(first.cpu.processors.every((p) => typeof p.usage === 'number'));
    } finally {
      monitor.close();
    }
  }
});

test('a closed monitor refuses every call with ERR_NORVANE_MONITOR_CLOSED', async () => {
  const monitor = createMonitor();
  monitor.close();
  monitor.close();
  assert.throws(() => monitor.sampleSync(), { code: 'ERR_NORVANE_MONITOR_CLOSED' });
  await assert.rejects(monitor.sample(), { code: 'ERR_NORVANE_MONITOR_CLOSED' });
  assert.throws(() => monitor.watch(), { code: 'ERR_NORVANE_MONITOR_CLOSED' });
});

test('a sample asked for just before close() settles, resolved or rejected as closed, never left pending', async () => {
  const monitor = createMonitor();
  const pending = [monitor.sample(), monitor.sample(), monitor.sample()];
  monitor.close();
  const settled = await Promise.allSettled(pending);
  for (const s of settled) {
    if (s.status === 'rejected') assert.strictEqual(s.reason.code, 'ERR_NORVANE_MONITOR_CLOSED');
    else assert.ok(s.value.time instanceof Date);
  }
});

// A stand-in binding that records what was asked of it.
function standIn() {
  const calls = [];
  class Sampler {
    constructor() {
      calls.push('new');
    }
    sampleSync() {
      calls.push('sampleSync');
      return {};
    }
    watchStart(interval) {
      calls.push(`watchStart ${interval}`);
    }
    watchStop() {
      calls.push('watchStop');
    }
    watchKeepAlive(alive) {
      calls.push(`keepAlive ${alive}`);
    }
    close() {
      calls.push('close');
    }
  }
  return {
    calls,
    binding: {
      Sampler,
      getProcesses: () => [],
      getProcess: (pid) => (calls.push(`getProcess ${pid}`), null),
      getProcessDetail: (pid) => (calls.push(`getProcessDetail ${pid}`), null),
    },
  };
}

test('bad input is refused with a stable code before anything starts', () => {
  const { calls, binding } = standIn();
  const cases = [
    ['unknown option', () => createMonitor({ intervall: 5 }), TypeError, 'ERR_NORVANE_INVALID_OPTION'],
    ['options not an object', () => createMonitor('fast'), TypeError, 'ERR_NORVANE_INVALID_OPTION'],
    ['pid as text', () => createMonitorApi(binding).getProcess('x'), TypeError, 'ERR_NORVANE_INVALID_ARG'],
    ['negative pid', () => createMonitorApi(binding).getProcess(-1), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['fractional pid', () => createMonitorApi(binding).getProcess(1.5), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['pid beyond 32 bits', () => createMonitorApi(binding).getProcess(2 ** 32), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['detail: pid as text', () => createMonitorApi(binding).getProcessDetail('x'), TypeError, 'ERR_NORVANE_INVALID_ARG'],
    ['detail: negative pid', () => createMonitorApi(binding).getProcessDetail(-1), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['detail: fractional pid', () => createMonitorApi(binding).getProcessDetail(1.5), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['detail: pid beyond 32 bits', () => createMonitorApi(binding).getProcessDetail(2 ** 32), RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['detail: no pid', () => createMonitorApi(binding).getProcessDetail(), TypeError, 'ERR_NORVANE_INVALID_ARG'],
  ];
  for (const [what, call, Kind, code] of cases) {
    assert.throws(call, (e) => e instanceof Kind && e.code === code, what);
  }
  assert.deepStrictEqual(calls, [], 'the binding was never asked');
  const monitor = createMonitor({ binding });
  const watchCases = [
    ['interval as text', { interval: '1000' }, TypeError, 'ERR_NORVANE_INVALID_ARG'],
    ['negative interval', { interval: -5 }, RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['zero interval', { interval: 0 }, RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['NaN interval', { interval: NaN }, RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['interval beyond a timer', { interval: 2 ** 31 }, RangeError, 'ERR_NORVANE_INVALID_ARG'],
    ['signal not a signal', { signal: {} }, TypeError, 'ERR_NORVANE_INVALID_ARG'],
    // Its listener could never be taken back: the loop's end would throw and leave the native
    // loop running.
    [
      'signal without removeEventListener',
      { signal: { aborted: false, addEventListener() {} } },
      TypeError,
      'ERR_NORVANE_INVALID_ARG',
    ],
    ['unknown watch option', { every: 5 }, TypeError, 'ERR_NORVANE_INVALID_OPTION'],
    ['already aborted signal', { signal: AbortSignal.abort() }, Error, 'ABORT_ERR'],
  ];
  for (const [what, options, Kind, code] of watchCases) {
    assert.throws(() => monitor.watch(options), (e) => e instanceof Kind && e.code === code, what);
  }
  assert.deepStrictEqual(calls, ['new'], 'no loop was started');
  assert.throws(() => createMonitorApi(binding).getProcess(1n), { name: 'TypeError', message: /not bigint$/ });
});

test('the bounds of the watch interval are accepted: 1 ms and 2^31 - 1 ms reach the loop', async () => {
  const { calls, binding } = standIn();
  const monitor = createMonitor({ binding });
  for (const interval of [1, 2 ** 31 - 1]) {
    const iterator = monitor.watch({ interval })[Symbol.asyncIterator]();
    iterator.next();
    await iterator.return();
  }
  assert.deepStrictEqual(
    calls.filter((c) => c.startsWith('watchStart')),
    ['watchStart 1', `watchStart ${2 ** 31 - 1}`],
  );
});

test('the ES module and the types name the same functions', async () => {
  const esm = await import(path.join(PACKAGE_DIR, 'monitor.mjs').replace(/\\/g, '/').replace(/^/, 'file:///'));
  assert.deepStrictEqual(Object.keys(esm).filter((k) => k !== 'default').sort(), Object.keys(monitorModule).sort());
  const types = fs.readFileSync(path.join(PACKAGE_DIR, 'monitor.d.ts'), 'utf8');
  for (const name of Object.keys(monitorModule)) assert.match(types, new RegExp(`export function ${name}\\(`));
});

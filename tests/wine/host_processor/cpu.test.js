// getCpuInfo against what Linux (through Wine) reports about the processor. Wine has no
// "% Idle Time" counter, so the load seen here is the one measured from the system times.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const { performance } = require('node:perf_hooks');
const { loadAddon, inWorker } = require('../support.js');
const { withBusyProcessors, withOwnCpuTime } = require('./busy_threads.js');

const addon = loadAddon();
const FIELDS = ['modelName', 'physicalCores', 'logicalCores', 'frequency', 'usage'];

// Wine shows the Linux file system as drive Z:.
const linux = (p) => fs.readFileSync('Z:' + p.replace(/\//g, '\\'), 'utf8');
const cpuinfoValues = (key) =>
  linux('/proc/cpuinfo')
    .split('\n')
    .filter((line) => line.split(':')[0].trim() === key)
    .map((line) => line.slice(line.indexOf(':') + 1).trim());

// Busy and total jiffies of all processors from the first line of /proc/stat.
function procStat() {
  const [, ...fields] = linux('/proc/stat').split('\n')[0].trim().split(/\s+/);
  const [user, nice, system, idle, iowait, irq, softirq, steal] = fields.map(Number);
  const total = user + nice + system + idle + iowait + irq + softirq + steal;
  return { total, idle: idle + iowait };
}

function timedCall() {
  const start = performance.now();
  const info = addon.getCpuInfo();
  return { info, ms: performance.now() - start };
}

test('properties in order, with the brand and the processor counts Linux reports', () => {
  const { info } = timedCall();
  assert.deepStrictEqual(Object.keys(info), FIELDS);
  // Linux trims the blanks some processors pad their brand text with; the addon keeps them.
  assert.strictEqual(info.modelName.trim(), cpuinfoValues('model name')[0]);
  assert.ok(!info.modelName.includes('\0'));
  assert.strictEqual(info.logicalCores, os.cpus().length);
  assert.strictEqual(info.logicalCores, cpuinfoValues('processor').length);
  // Physical cores: the distinct (package, core) pairs of the Linux topology.
  const cores = new Set();
  for (const n of cpuinfoValues('processor')) {
    const dir = `/sys/devices/system/cpu/cpu${n}/topology`;
    cores.add(`${linux(dir + '/physical_package_id').trim()}:${linux(dir + '/core_id').trim()}`);
  }
  assert.strictEqual(info.physicalCores, cores.size);
  assert.ok(info.physicalCores <= info.logicalCores);
});

test('frequency is a whole MHz figure divided by 1000 in single precision', () => {
  const { info } = timedCall();
  const mhz = Math.round(info.frequency * 1000);
  assert.ok(mhz > 0, `frequency ${info.frequency}`);
  // A double division (2245 / 1000 = 2.245) would not survive this: the single-precision figure
  // is 2.244999885559082.
  assert.strictEqual(info.frequency, Math.fround(Math.fround(mhz) / 1000));
  // Wine takes the clock from /proc/cpuinfo, which moves with frequency scaling: plausibility only.
  const linuxMhz = cpuinfoValues('cpu MHz').map(Number);
  const low = Math.min(...linuxMhz) * 0.5;
  const high = Math.max(...linuxMhz) * 1.5;
  assert.ok(mhz >= low && mhz <= high, `${mhz} MHz, Linux reports ${linuxMhz.join(', ')}`);
});

test('usage is a whole percent measured over at least 200 ms, afresh on every call', () => {
  for (let i = 0; i < 2; i++) {
    const before = procStat();
    const { info, ms } = timedCall();
    const after = procStat();
    assert.ok(ms >= 200, `call took ${ms} ms`);
    assert.ok(Number.isInteger(info.usage) && info.usage >= 0 && info.usage <= 100, `${info.usage}`);
    assert.ok(!Object.is(info.usage, -0));
    // Linux's own busy share over a window that encloses the addon's. Wine has no idle-time
    // counter, so a load stuck at 0 (counter missing) or 100 (no value) would be far off.
    const total = after.total - before.total;
    const linuxBusy = total > 0 ? (100 * (total - (after.idle - before.idle))) / total : 0;
    assert.ok(Math.abs(info.usage - linuxBusy) <= 25, `usage ${info.usage}, Linux ${linuxBusy}`);
  }
});

test('usage rises when every processor is kept busy', async () => {
  await withBusyProcessors((threads) => {
    // The overall load includes at least what the busy threads themselves got of the machine
    // over the call (all of it when they have every processor; two of fifteen under taskset -c 0,1),
    // and they got 2 % at least, so that half of it is a whole percent a load left at 0 fails.
    const { value: { info }, ofAllProcessors: own } = withOwnCpuTime(timedCall);
    assert.ok(own >= 2, `${threads} busy threads got only ${own.toFixed(1)} % of the processors`);
    assert.ok(info.usage >= own / 2, `usage ${info.usage}, ${threads} busy threads used ${own.toFixed(1)} %`);
  });
});

test('calls in several threads at once each measure their own window', async () => {
  const body = `
    const { performance } = require('node:perf_hooks');
    const start = performance.now();
    const info = addon.getCpuInfo();
    return { info, ms: performance.now() - start };`;
  const results = await Promise.all([0, 1, 2].map(() => inWorker(body)));
  const own = timedCall().info;
  for (const { info, ms } of results) {
    assert.ok(ms >= 200, `call took ${ms} ms`);
    assert.deepStrictEqual(Object.keys(info), FIELDS);
    assert.strictEqual(info.modelName, own.modelName);
    assert.strictEqual(info.logicalCores, own.logicalCores);
    assert.ok(Number.isInteger(info.usage) && info.usage >= 0 && info.usage <= 100);
  }
});

test('arguments are ignored and every call returns a fresh object', () => {
  const a = addon.getCpuInfo();
  const b = addon.getCpuInfo(1, 'x', { y: 2 });
  assert.notStrictEqual(a, b);
  assert.deepStrictEqual(Object.keys(b), FIELDS);
  assert.strictEqual(b.modelName, a.modelName);
  assert.strictEqual(b.physicalCores, a.physicalCores);
});

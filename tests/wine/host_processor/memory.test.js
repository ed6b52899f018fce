// getMemoryInfo against what Linux (through Wine) reports in /proc/meminfo. Wine reports a commit
// limit two pages above physical memory plus the host's swap (SwapTotal), so there is swap here
// exactly when the host has some.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const { loadAddon, WINE_VERSION } = require('../support.js');

const addon = loadAddon();
const PHYSICAL = ['total', 'usage', 'used', 'free'];
const SWAP = ['swapTotal', 'swapUsed', 'swapFree', 'swapUsage'];
const MB = 1024 * 1024;

// Wine shows the Linux file system as drive Z:. Values of /proc/meminfo are in KiB.
function meminfo() {
  const fields = {};
  for (const line of fs.readFileSync('Z:\\proc\\meminfo', 'utf8').split('\n')) {
    const m = /^(\w+):\s+(\d+) kB/.exec(line);
    if (m) fields[m[1]] = Number(m[2]) * 1024;
  }
  return fields;
}

// A percentage computed in single precision: part and whole as floats, the quotient rounded to a
// float, then multiplied by 100 in single precision.
const singlePercent = (part, whole) => Math.fround(Math.fround(Math.fround(part) / Math.fround(whole)) * 100);

test('physical properties in order; swap properties all present or all absent, after them', () => {
  const info = addon.getMemoryInfo();
  const keys = Object.keys(info);
  assert.ok(
    JSON.stringify(keys) === JSON.stringify(PHYSICAL) ||
      JSON.stringify(keys) === JSON.stringify([...PHYSICAL, ...SWAP]),
    `keys ${keys}`,
  );
  for (const key of keys) assert.strictEqual(typeof info[key], 'number', key);
  // Without swap on the host, Wine's commit limit exceeds physical memory by two pages only:
  // below the 1 MB threshold.
  const swapBytes = (meminfo().SwapTotal || 0) + 2 * 4096;
  if (swapBytes < MB) {
    assert.deepStrictEqual(keys, PHYSICAL);
  } else {
    assert.deepStrictEqual(keys, [...PHYSICAL, ...SWAP]);
    assert.strictEqual(info.swapTotal, Math.floor(swapBytes / MB));
  }
});

test('total is the machine physical memory in whole MB', () => {
  const info = addon.getMemoryInfo();
  const total = meminfo().MemTotal;
  assert.ok(Math.abs(info.total - total / MB) < 1, `total ${info.total} MB, MemTotal ${total / MB} MB`);
  assert.ok(Number.isInteger(info.total));
  // libuv reads the same ullTotalPhys.
  assert.strictEqual(info.total, Math.floor(os.totalmem() / MB));
});

test('used and free split the total; usage is the single-precision share of used', () => {
  const info = addon.getMemoryInfo();
  assert.ok(Number.isInteger(info.used) && Number.isInteger(info.free));
  assert.strictEqual(info.free, info.total - info.used);
  assert.ok(info.used > 0 && info.used <= info.total);
  assert.strictEqual(info.usage, singlePercent(info.used, info.total));
});

// What each Wine counts as available memory (ullAvailPhys): Wine 8 adds free memory, buffers and
// the page cache; Wine 10 takes the kernel's own estimate, MemAvailable.
const WINE_AVAILABLE = {
  8: (m) => m.MemFree + m.Buffers + m.Cached,
  10: (m) => m.MemAvailable,
}[WINE_VERSION];

test('used is physical memory less what the Wine counts as available (8: free, buffers, page cache; 10: MemAvailable)', async () => {
  // Wine keeps its memory figures for a moment and other programs change memory use meanwhile,
  // so the figure is bracketed by two readings of /proc/meminfo, with a few tries a second apart
  // when the machine is too busy for them to agree.
  const inUse = (m) => (m.MemTotal - WINE_AVAILABLE(m)) / MB;
  let last = '';
  for (let attempt = 0; attempt < 6; attempt++) {
    if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 1100));
    const before = inUse(meminfo());
    const info = addon.getMemoryInfo();
    const after = inUse(meminfo());
    const low = Math.min(before, after) - 16;
    const high = Math.max(before, after) + 16;
    if (info.used >= low && info.used <= high) return;
    last = `used ${info.used} MB, /proc/meminfo says ${before}..${after} MB`;
  }
  assert.fail(last);
});

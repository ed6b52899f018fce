// Helpers of the package suites: where the package folder is, each function's record checked
// against the property lists of support.js (written out there, not taken from the code under
// test), and a fresh node.exe child for what must be seen from outside a process (its exit).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert');
const { ROOT, EXPORT_ORDER: NAMES, RECORD_KEYS, fixturesDir, runInFolder } = require('../support.js');

const PACKAGE_DIR = path.join(ROOT, 'npm', 'norvane');
const apartmentFixture = path.join(fixturesDir, 'package', 'apartment_fixture.node');

// Property lists in order; a name ending in '?' may be absent.
const SHAPES = {
  getHostInfo: RECORD_KEYS.HostInfo,
  getNetworkInfo: RECORD_KEYS.NetworkInfo,
  getCurrentNetwork: RECORD_KEYS.NetworkInfo,
  getProcessInfo: RECORD_KEYS.ProcessInfo,
  getCurrentProcessInfo: RECORD_KEYS.ProcessInfo,
  getCpuInfo: RECORD_KEYS.CpuInfo,
  getMemoryInfo: RECORD_KEYS.MemoryInfo,
  getDiskInfo: RECORD_KEYS.DiskInfo,
  getGpuInfo: RECORD_KEYS.GpuInfo,
};
const NESTED = {
  ipInfo: RECORD_KEYS.IpInfo,
  disks: RECORD_KEYS.DiskItem,
};

function assertKeys(value, shape, where) {
  assert.ok(value !== null && typeof value === 'object' && !Array.isArray(value), `${where} is an object`);
  const keys = Object.keys(value);
  const allowed = shape.map((k) => k.replace(/\?$/, ''));
  const required = shape.filter((k) => !k.endsWith('?'));
  assert.deepStrictEqual(keys, allowed.filter((k) => keys.includes(k)), `${where}: known keys in order`);
  for (const k of required) assert.ok(keys.includes(k), `${where} has ${k}`);
  for (const [k, inner] of Object.entries(NESTED)) {
    if (!keys.includes(k)) continue;
    assert.ok(Array.isArray(value[k]), `${where}.${k} is an array`);
    value[k].forEach((item, i) => assertKeys(item, inner, `${where}.${k}[${i}]`));
  }
}

// Checks one function's result against its property list: arrays element by element, the GPU's
// null allowed, Date and number kinds where a mix-up would show.
function assertRecord(name, value) {
  if (name === 'getGpuInfo' && value === null) return;
  if (name === 'getNetworkInfo') {
    assert.ok(Array.isArray(value), 'getNetworkInfo gives an array');
    value.forEach((item, i) => assertKeys(item, SHAPES[name], `${name}[${i}]`));
    return;
  }
  assertKeys(value, SHAPES[name], name);
  if (name === 'getHostInfo') assert.ok(value.bootTime instanceof Date, 'bootTime is a Date');
  if (name === 'getCpuInfo') assert.strictEqual(typeof value.usage, 'number');
}

// The arguments each function is called with in the suites.
function argumentsOf(name) {
  return name === 'getProcessInfo' ? [process.pid] : [];
}

// Runs a script in a fresh node.exe and returns its exit status, what it wrote to the file
// named by its first argument, and its standard error (for failure messages). A child that does not end within `timeout` ms is killed and
// reported.
function runChild(source, { timeout = 60000, ext = '.js' } = {}) {
  const script = `child${ext}`;
  const r = runInFolder(
    process.execPath,
    (dir) => {
      fs.writeFileSync(path.join(dir, script), source);
      return [path.join(dir, script), path.join(dir, 'out.txt')];
    },
    { timeout, files: ['out.txt'] },
  );
  return { status: r.status, signal: r.signal, error: r.error, ms: r.ms, stderr: r.stderr, output: r.files['out.txt'] ?? '' };
}

module.exports = { PACKAGE_DIR, NAMES, apartmentFixture, assertRecord, argumentsOf, runChild };

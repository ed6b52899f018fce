// getDiskInfo as JavaScript sees it, on the prefix's own drives (C: and Z: under Wine).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixturesDir, loadAddon } = require('../support.js');

const addon = loadAddon();
const INFO_FIELDS = ['totalSpace', 'totalUsedSpace', 'totalFreeSpace', 'totalUsage', 'readSpeed', 'writeSpeed', 'disks'];
const ITEM_FIELDS = ['name', 'mount', 'totalSpace', 'usedSpace', 'freeSpace', 'usage'];

const isCount = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;

test('disk information and every item have their properties in order', () => {
  const info = addon.getDiskInfo();
  assert.deepStrictEqual(Object.keys(info), INFO_FIELDS);
  assert.ok(Array.isArray(info.disks));
  // Wine answers 0 for the drive type of a volume GUID path; C: is listed all the same, because
  // the type is then asked of its mount path.
  assert.ok(info.disks.some((d) => d.mount === 'C:'), JSON.stringify(info.disks));
  for (const disk of info.disks) {
    assert.deepStrictEqual(Object.keys(disk), ITEM_FIELDS);
    assert.strictEqual(typeof disk.name, 'string');
  }
});

test('totals are the sums of the items and the usage is their unrounded share', () => {
  const info = addon.getDiskInfo();
  const sum = (key) => info.disks.reduce((s, d) => s + d[key], 0);
  assert.strictEqual(info.totalSpace, sum('totalSpace'));
  assert.strictEqual(info.totalUsedSpace, sum('usedSpace'));
  assert.strictEqual(info.totalFreeSpace, sum('freeSpace'));
  const share = info.totalSpace === 0 ? 0 : (info.totalUsedSpace / info.totalSpace) * 100;
  assert.strictEqual(info.totalUsage, share);
});

// The transfer amounts are left out here: Wine's per-process I/O counters are always 0, so they
// are 0 whatever the arithmetic; the native tests (DiskTransfers) round sums of known bytes to KiB.
test('figures are whole numbers where they are counts or rounded percentages', () => {
  const info = addon.getDiskInfo();
  for (const key of ['totalSpace', 'totalUsedSpace', 'totalFreeSpace']) {
    assert.ok(isCount(info[key]), `${key} = ${info[key]}`);
  }
  for (const disk of info.disks) {
    for (const key of ['totalSpace', 'usedSpace', 'freeSpace']) {
      assert.ok(isCount(disk[key]), `${disk.mount} ${key} = ${disk[key]}`);
    }
    assert.strictEqual(disk.usedSpace + disk.freeSpace, disk.totalSpace, disk.mount);
    assert.ok(Number.isInteger(disk.usage) && disk.usage >= 0 && disk.usage <= 100, `${disk.mount} usage ${disk.usage}`);
    // The share of the whole GiB figures. Whether it is rounded or cut depends on these volumes'
    // sizes; the drive of known size in disk_drive.check.js (2 of 3 GiB used: 67, cut 66) and the
    // native tests (12.5 gives 13) tell the two apart.
    const expected = disk.totalSpace === 0 ? 0 : Math.round((disk.usedSpace / disk.totalSpace) * 100);
    assert.strictEqual(disk.usage, expected, disk.mount);
  }
  // Wine's mount paths end in one backslash, which C: shows gone (first test); a path ending in
  // two, which loses both, is a native test case.
});

test('arguments are ignored and every call returns fresh objects', () => {
  const a = addon.getDiskInfo();
  const b = addon.getDiskInfo('C:', 7);
  assert.notStrictEqual(a, b);
  assert.notStrictEqual(a.disks, b.disks);
  assert.deepStrictEqual(
    b.disks.map((d) => [d.name, d.mount, d.totalSpace]),
    a.disks.map((d) => [d.name, d.mount, d.totalSpace]),
  );
});

test('the JavaScript form keeps the low 32 bits of GiB counts and widens single precision exactly', () => {
  const fixture = require(path.join(fixturesDir, 'disks_network', 'disk_form_fixture.node'));
  const low32 = (n) => Number(BigInt(n) & 0xffffffffn);
  const info = fixture.diskRecord();
  assert.deepStrictEqual(Object.keys(info), INFO_FIELDS);
  // The record holds 2^32 + 3 and 2^32 - 1 GiB; their 64-bit sum is narrowed, not the narrowed parts summed.
  assert.deepStrictEqual(info, {
    totalSpace: low32(2n ** 33n + 2n),
    totalUsedSpace: low32(2n ** 33n),
    totalFreeSpace: 2,
    totalUsage: 76.05042016806723,
    readSpeed: 16777216,
    writeSpeed: Math.fround(0.1),
    disks: [
      { name: 'Sicherung ü', mount: 'C:\\Data', totalSpace: 3, usedSpace: 1, freeSpace: 2, usage: Math.fround(0.61) },
      { name: '', mount: 'E:', totalSpace: 0xffffffff, usedSpace: 0xffffffff, freeSpace: 0, usage: 100 },
    ],
  });
  assert.strictEqual(info.disks[0].usage, 0.6100000143051147);
  assert.deepStrictEqual(fixture.emptyDiskRecord(), {
    totalSpace: 0,
    totalUsedSpace: 0,
    totalFreeSpace: 0,
    totalUsage: 0,
    readSpeed: 0,
    writeSpeed: 0,
    disks: [],
  });
});

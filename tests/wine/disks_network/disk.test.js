// getDiskInfo as JavaScript sees it, on the prefix's own drives (C: and Z: under Wine).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { loadAddon } = require('../support.js');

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

test('figures are whole numbers where they are counts, amounts or rounded percentages', () => {
  const info = addon.getDiskInfo();
  for (const key of ['totalSpace', 'totalUsedSpace', 'totalFreeSpace', 'readSpeed', 'writeSpeed']) {
    assert.ok(isCount(info[key]), `${key} = ${info[key]}`);
  }
  for (const disk of info.disks) {
    for (const key of ['totalSpace', 'usedSpace', 'freeSpace']) {
      assert.ok(isCount(disk[key]), `${disk.mount} ${key} = ${disk[key]}`);
    }
    assert.strictEqual(disk.usedSpace + disk.freeSpace, disk.totalSpace, disk.mount);
    assert.ok(Number.isInteger(disk.usage) && disk.usage >= 0 && disk.usage <= 100, `${disk.mount} usage ${disk.usage}`);
    const expected = disk.totalSpace === 0 ? 0 : Math.round((disk.usedSpace / disk.totalSpace) * 100);
    assert.strictEqual(disk.usage, expected, disk.mount);
    assert.doesNotMatch(disk.mount, /\\$/, 'mount paths lose their trailing backslashes');
  }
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

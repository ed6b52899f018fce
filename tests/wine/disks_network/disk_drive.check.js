// One round of disk_drive.driver.sh (not a suite of its own: it needs the drive that the driver
// mounts as D: and the drive type it sets, NORVANE_DRIVE_TYPE). Runs the real volume readers in a
// test program, then getDiskInfo, and compares both with what Linux says of the drive.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fixturesDir, loadAddon, runInFolder } = require('../support.js');

const zPath = (linuxPath) => 'Z:' + linuxPath.replace(/\//g, '\\');
const expected = JSON.parse(fs.readFileSync(zPath(process.env.NORVANE_DRIVE_EXPECTED), 'utf8'));
const type = process.env.NORVANE_DRIVE_TYPE;
// GetDriveTypeW codes of the types Wine gives a drive; only fixed and removable ones are listed.
const ROUNDS = {
  hd: { code: 3, listed: true },
  floppy: { code: 2, listed: true },
  cdrom: { code: 5, listed: false },
  network: { code: 4, listed: false },
};
const round = ROUNDS[type];
const GIB = 2 ** 30;

function probe() {
  const exe = path.join(fixturesDir, 'disks_network', 'disk_list_probe.exe');
  const r = runInFolder(exe, (dir) => [path.join(dir, 'probe.json')], { files: ['probe.json'] });
  assert.ifError(r.error);
  assert.strictEqual(r.status, 0, `disk_list_probe exit status; its stderr: ${r.stderr}`);
  return JSON.parse(r.files['probe.json']);
}

test(`the readers see D: with the type it was given (${type})`, () => {
  assert.ok(round, `unknown round ${type}`);
  const seen = probe();
  const volume = seen.volumes.find((v) => v.mounts.includes('D:\\'));
  assert.ok(volume, JSON.stringify(seen.volumes));
  assert.deepStrictEqual(volume.mounts, ['D:\\']);
  assert.strictEqual(volume.mountType, round.code);
  const listed = seen.disks.filter((d) => d.mount === 'D:\\');
  if (!round.listed) {
    assert.deepStrictEqual(listed, []);
    return;
  }
  // Wine's GUID paths give no drive type (0); the mount path's answer lists the drive anyway.
  assert.deepStrictEqual(listed, [
    { label: expected.label, mount: 'D:\\', totalBytes: expected.totalBytes, freeBytes: expected.freeBytes },
  ]);
});

test(`getDiskInfo lists D: with its label and whole GiB figures only when fixed or removable (${type})`, () => {
  const info = addon().getDiskInfo();
  const items = info.disks.filter((d) => d.mount === 'D:');
  if (!round.listed) {
    assert.deepStrictEqual(items, []);
    return;
  }
  const total = Math.floor(Number(expected.totalBytes) / GIB);
  const free = Math.floor(Number(expected.freeBytes) / GIB);
  assert.ok(total > free && free > 0, 'the drive is neither empty nor full');
  assert.deepStrictEqual(items, [
    {
      name: expected.label,
      mount: 'D:',
      totalSpace: total,
      usedSpace: total - free,
      freeSpace: free,
      usage: Math.round(((total - free) / total) * 100),
    },
  ]);
  const sum = (key) => info.disks.reduce((s, d) => s + d[key], 0);
  assert.strictEqual(info.totalSpace, sum('totalSpace'));
  assert.strictEqual(info.totalFreeSpace, sum('freeSpace'));
});

function addon() {
  return loadAddon();
}

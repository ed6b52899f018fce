// getHostInfo against what Linux (through Wine) says, and the version text for registry fixtures.
// This file runs in its own copy of the Wine prefix, so it may change HKLM freely.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { loadAddon, reg } = require('../support.js');

const addon = loadAddon();
const KEY = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion';
const FIELDS = ['hostName', 'osName', 'osVersion', 'osType', 'arch', 'bootTime', 'uptime'];

// Wine shows the Linux file system as drive Z:.
const linux = (p) => fs.readFileSync('Z:' + p.replace(/\//g, '\\'), 'utf8');

test('host information has its properties in order, with the values Linux reports', () => {
  const info = addon.getHostInfo();
  assert.deepStrictEqual(Object.keys(info), FIELDS);
  assert.strictEqual(info.hostName, linux('/proc/sys/kernel/hostname').trim());
  assert.strictEqual(info.osName, 'Windows');
  assert.strictEqual(info.osType, 'windows');
  assert.strictEqual(info.osName.toLowerCase(), info.osType);
  assert.strictEqual(info.arch, 'x86_64');
  assert.match(info.osVersion, /^\d+ \(.*\)$/);
});

test('boot time is on a whole second and boot time plus uptime is now', () => {
  const info = addon.getHostInfo();
  assert.ok(info.bootTime instanceof Date);
  assert.strictEqual(info.bootTime.getTime() % 1000, 0);
  assert.ok(Number.isInteger(info.uptime) && info.uptime >= 0);
  const drift = Math.abs(info.bootTime.getTime() + info.uptime * 1000 - Date.now());
  assert.ok(drift < 2000, `bootTime + uptime is ${drift} ms away from now`);
  const linuxUptime = Number(linux('/proc/uptime').split(' ')[0]);
  assert.ok(Math.abs(info.uptime - linuxUptime) < 2, `uptime ${info.uptime} vs ${linuxUptime}`);
});

test('arguments are ignored and every call returns a fresh object', () => {
  const a = addon.getHostInfo();
  const b = addon.getHostInfo(42, 'text', { x: 1 });
  assert.notStrictEqual(a, b);
  assert.notStrictEqual(a.bootTime, b.bootTime);
  assert.deepStrictEqual(Object.keys(b), FIELDS);
  assert.strictEqual(b.hostName, a.hostName);
  assert.strictEqual(b.osVersion, a.osVersion);
});

// UTF-16LE bytes of a text as reg.exe's hex notation, for values with embedded or trailing NULs.
const utf16hex = (text) => Buffer.from(text, 'utf16le').toString('hex');

test('version text for registry fixtures', async (t) => {
  const cases = [
    { what: 'Windows 10', build: ['REG_SZ', '19045'], major: 10, expected: '10 (19045)' },
    { what: 'Windows 11 still says 10', build: ['REG_SZ', '22631'], major: 10, expected: '11 (22631)' },
    { what: 'build 22000 exactly', build: ['REG_SZ', '22000'], major: 10, expected: '11 (22000)' },
    { what: 'build 21999', build: ['REG_SZ', '21999'], major: 10, expected: '10 (21999)' },
    { what: 'a leading plus', build: ['REG_SZ', '+22000'], major: 10, expected: '11 (+22000)' },
    {
      what: 'trailing NULs, stored as raw bytes (the type is not examined)',
      build: ['REG_BINARY', utf16hex('22000\0\0\0')],
      major: 10,
      expected: '11 (22000)',
    },
    { what: 'not a number', build: ['REG_SZ', 'abc'], major: 6, expected: '6 (abc)' },
    { what: 'beyond 32 bits', build: ['REG_SZ', '4294989296'], major: 10, expected: '10 (4294989296)' },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      reg('add', KEY, '/v', 'CurrentBuildNumber', '/t', c.build[0], '/d', c.build[1], '/f');
      reg('add', KEY, '/v', 'CurrentMajorVersionNumber', '/t', 'REG_DWORD', '/d', String(c.major), '/f');
      assert.strictEqual(addon.getHostInfo().osVersion, c.expected);
    });
  }
  await t.test('a build text longer than the first buffer', () => {
    const long = '1'.repeat(3000);
    reg('add', KEY, '/v', 'CurrentBuildNumber', '/t', 'REG_SZ', '/d', long, '/f');
    assert.strictEqual(addon.getHostInfo().osVersion, `10 (${long})`);
  });
  // Wine refuses to delete the CurrentVersion key itself ("Unable to access"), so a missing key is
  // reached through its two values missing, which fail the same way.
  await t.test('values missing', () => {
    reg('delete', KEY, '/v', 'CurrentBuildNumber', '/f');
    reg('delete', KEY, '/v', 'CurrentMajorVersionNumber', '/f');
    const info = addon.getHostInfo();
    assert.strictEqual(info.osVersion, '0 ()');
    assert.deepStrictEqual(Object.keys(info), FIELDS);
  });
});

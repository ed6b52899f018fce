// getHostInfo against what Linux (through Wine) says, and the version text for registry fixtures.
// This file runs in its own copy of the Wine prefix, so it may change HKLM freely.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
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

// A value of any type with the given bytes, which reg add cannot write for a text type (it adds
// no NUL of ours): through a .reg file, whose hex(<type>) form takes raw bytes.
function regBytes(name, type, bytes) {
  const file = path.join(os.tmpdir(), `norvane-host-${process.pid}.reg`);
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(',');
  const text = `Windows Registry Editor Version 5.00\r\n\r\n[${KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]\r\n"${name}"=hex(${type.toString(16)}):${hex}\r\n`;
  fs.writeFileSync(file, '\ufeff' + text, 'utf16le');
  try {
    reg('import', file);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

test('version text for registry fixtures', async (t) => {
  const cases = [
    { what: 'Windows 10', build: ['REG_SZ', '19045'], major: 10, expected: '10 (19045)' },
    { what: 'Windows 11 still says 10', build: ['REG_SZ', '22631'], major: 10, expected: '11 (22631)' },
    { what: 'build 22000 exactly', build: ['REG_SZ', '22000'], major: 10, expected: '11 (22000)' },
    { what: 'build 21999', build: ['REG_SZ', '21999'], major: 10, expected: '10 (21999)' },
    { what: 'a leading plus', build: ['REG_SZ', '+22000'], major: 10, expected: '11 (+22000)' },
    // Text and numbers of the wrong type are not read: a REG_DWORD build of 22000 would
    // otherwise show as "10 (\u55f0)", a text major "10" as 3145777.
    { what: 'a build stored as a number', build: ['REG_DWORD', '22000'], major: 10, expected: '10 ()' },
    { what: 'a build stored as binary', build: ['REG_BINARY', utf16hex('22000')], major: 10, expected: '10 ()' },
    { what: 'a major stored as text', build: ['REG_SZ', '19045'], major: ['REG_SZ', '10'], expected: '0 (19045)' },
    { what: 'a build as expandable text', build: ['REG_EXPAND_SZ', '19045'], major: 10, expected: '10 (19045)' },
    { what: 'not a number', build: ['REG_SZ', 'abc'], major: 6, expected: '6 (abc)' },
    { what: 'beyond 32 bits', build: ['REG_SZ', '4294989296'], major: 10, expected: '10 (4294989296)' },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      reg('add', KEY, '/v', 'CurrentBuildNumber', '/t', c.build[0], '/d', c.build[1], '/f');
      const [type, major] = Array.isArray(c.major) ? c.major : ['REG_DWORD', String(c.major)];
      reg('add', KEY, '/v', 'CurrentMajorVersionNumber', '/t', type, '/d', major, '/f');
      assert.strictEqual(addon.getHostInfo().osVersion, c.expected);
    });
  }
  await t.test('trailing NULs of a text value are removed', () => {
    reg('add', KEY, '/v', 'CurrentMajorVersionNumber', '/t', 'REG_DWORD', '/d', '10', '/f');
    regBytes('CurrentBuildNumber', 1, Buffer.from('22000\0\0\0', 'utf16le'));
    assert.strictEqual(addon.getHostInfo().osVersion, '11 (22000)');
  });
  // 64 characters are taken; a value of thousands (beyond the first buffer, too) is no build.
  for (const [length, expected] of [
    [64, `10 (${'1'.repeat(64)})`],
    [65, '10 ()'],
    [8000, '10 ()'],
  ]) {
    await t.test(`a build text of ${length} characters`, () => {
      reg('add', KEY, '/v', 'CurrentBuildNumber', '/t', 'REG_SZ', '/d', '1'.repeat(length), '/f');
      assert.strictEqual(addon.getHostInfo().osVersion, expected);
    });
  }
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

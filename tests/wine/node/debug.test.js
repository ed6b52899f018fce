// The NORVANE_DEBUG channel: with NORVANE_DEBUG=1 a reading that falls back says why on standard
// error (the failing call and its code), and otherwise nothing is written there. Under Wine two
// readings always fall back: the CPU load (the idle-time counter does not exist) and NVML (no
// nvml.dll in the prefix).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { addonPath, runInFolder } = require('../support.js');

const CPU_LINE =
  'norvane: CPU load fell back: PdhAddEnglishCounterW(\\Processor(_Total)\\% Idle Time) failed with 0xC0000BB9 (3221228473)';
const NVML_LINE = 'norvane: GPU through NVML fell back: LoadLibraryExW(nvml.dll) failed with 0x0000007E (126)';
const SCRIPT = `const addon = require(${JSON.stringify(addonPath)}); addon.getCpuInfo(); addon.getGpuInfo();`;

test('NORVANE_DEBUG=1 names the failing call and its code on stderr; unset or any other value, nothing', () => {
  delete process.env.NORVANE_DEBUG; // so that "unset" is unset in the child
  const cases = [
    { what: 'on', env: { NORVANE_DEBUG: '1' }, on: true },
    { what: 'unset', env: {}, on: false },
    { what: '0', env: { NORVANE_DEBUG: '0' }, on: false },
  ];
  for (const c of cases) {
    const r = runInFolder(process.execPath, ['-e', SCRIPT], { env: c.env });
    assert.strictEqual(r.status, 0, `${c.what}: ${r.stderr}`);
    if (!c.on) {
      assert.strictEqual(r.stderr, '', c.what);
      continue;
    }
    const lines = r.stderr.split(/\r?\n/);
    assert.strictEqual(lines.pop(), '', 'every line ends');
    for (const line of lines) assert.match(line, /^norvane: .+ fell back: .+/);
    assert.ok(lines.includes(CPU_LINE), r.stderr);
    assert.ok(lines.includes(NVML_LINE), r.stderr);
  }
});

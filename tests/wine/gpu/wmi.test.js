// getGpuInfo without NVML: the first Win32_VideoController row through the real COM path, with
// memory in use and load from performance counters, which Wine lacks (so both read 0).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { loadAddon, reg, inWorker } = require('../support.js');
const gpu = require('./gpu_support.js');

const addon = loadAddon();
const D3D = 'HKCU\\Software\\Wine\\Direct3D';

function assertCountersMissing(info) {
  assert.deepStrictEqual(Object.keys(info), gpu.FIELDS);
  assert.strictEqual(info.memoryUsed, 0);
  assert.strictEqual(info.usage, 0);
  assert.strictEqual(info.memoryFree, info.memoryTotal);
}

test('the video controller row, called twice on one thread', () => {
  const first = addon.getGpuInfo();
  const second = addon.getGpuInfo(1, 'ignored');
  assert.notStrictEqual(first, null);
  assert.strictEqual(typeof first.model, 'string');
  assert.ok(first.model.length > 0);
  assert.ok(first.memoryTotal > 0);
  assertCountersMissing(first);
  // The second call meets COM already initialised on this thread (S_FALSE). Wine answers S_OK to
  // the second CoInitializeSecurity where Windows answers RPC_E_TOO_LATE, so that answer is not
  // reached here; its handling is covered by the native tests of the COM decisions.
  assert.notStrictEqual(second, first);
  assert.deepStrictEqual(second, first);
});

test('calls from a worker thread initialise COM for that thread and give the same row', async () => {
  const results = await inWorker('return [addon.getGpuInfo(), addon.getGpuInfo()];');
  const main = addon.getGpuInfo();
  assert.deepStrictEqual(results, [main, main]);
});

// Wine reads its Direct3D settings once per process, so each value is seen by a fresh node.exe.
test('memoryTotal follows the adapter memory Wine reports, also when it arrives as a negative VT_I4', async (t) => {
  reg('add', D3D, '/v', 'renderer', '/t', 'REG_SZ', '/d', 'no3d', '/f');
  t.after(() => reg('delete', D3D, '/f'));
  const cases = [
    { megabytes: 512, what: 'a positive VT_I4' },
    { megabytes: 2048, what: '2^31 bytes, VT_I4 -2147483648' },
    { megabytes: 3072, what: 'VT_I4 -1073741824' },
    { megabytes: 4095, what: '0xFFF00000 bytes, VT_I4 -1048576' },
  ];
  for (const c of cases) {
    await t.test(`${c.megabytes} MB (${c.what})`, () => {
      reg('add', D3D, '/v', 'VideoMemorySize', '/t', 'REG_SZ', '/d', String(c.megabytes), '/f');
      const [info, again] = gpu.gpuInfoInChild(2);
      assert.strictEqual(info.model, 'WineD3D DirectDraw Emulation');
      assert.strictEqual(info.memoryTotal, c.megabytes);
      assertCountersMissing(info);
      assert.deepStrictEqual(again, info);
    });
  }
});

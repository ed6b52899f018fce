// getGpuInfo through NVML, with our stand-in nvml.dll in this prefix copy's system32: figures,
// the calls NVML receives and their order, the brand check, and the fall-back to WMI when an
// opening call fails.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { loadAddon, inWorker } = require('../support.js');
const gpu = require('./gpu_support.js');

const addon = loadAddon();
const MiB = 2 ** 20;
const GiB = 2 ** 30;

// What the stand-in answers by default: 1.5 GiB used of 8 GiB, 37 %.
const DEFAULT = {
  model: 'NVIDIA Stand-in 3000',
  memoryUsed: 1536,
  memoryTotal: 8192,
  memoryFree: 6656,
  usage: 37,
};

const OPENING = [
  'load',
  'nvmlInit_v2',
  'nvmlDeviceGetHandleByIndex_v2 index=0 out=null',
  'nvmlDeviceGetName device=0 length=96 zeroed',
  'nvmlDeviceGetBrand device=0 in=0',
  'nvmlDeviceGetPciInfo_v3 device=0 zeroed',
];
const READINGS = [
  'nvmlDeviceGetHandleByIndex_v2 index=0 out=null',
  'nvmlDeviceGetMemoryInfo device=0 zeroed', // used memory
  'nvmlDeviceGetHandleByIndex_v2 index=0 out=null',
  'nvmlDeviceGetMemoryInfo device=0 zeroed', // total memory
  'nvmlDeviceGetHandleByIndex_v2 index=0 out=null',
  'nvmlDeviceGetUtilizationRates device=0 zeroed',
];
const FULL_CYCLE = [...OPENING, ...READINGS, 'nvmlShutdown', 'unload'];

let wmi; // the answer without NVML, to recognise the fall-back

before(() => {
  gpu.remove();
  gpu.configure();
  wmi = addon.getGpuInfo();
  assert.ok(wmi !== null && wmi.model !== DEFAULT.model, 'the WMI answer differs from NVML');
  gpu.install('full');
});

after(() => gpu.remove());

function gpuInfo(settings) {
  gpu.configure(settings);
  return { info: addon.getGpuInfo(), calls: gpu.calls() };
}

test('device 0 through NVML: figures, and every call in order with one shutdown before unload', () => {
  const { info, calls } = gpuInfo({});
  assert.deepStrictEqual(Object.keys(info), gpu.FIELDS);
  assert.deepStrictEqual(info, DEFAULT);
  assert.deepStrictEqual(calls, FULL_CYCLE);
});

test('figures from NVML', async (t) => {
  const cases = [
    {
      what: '1177.375 MB exactly rounds half away from zero, then is single precision',
      settings: { USED: 1177 * MiB + (3 * MiB) / 8 },
      expected: { memoryUsed: 1177.3800048828125, memoryFree: 7014.6201171875 },
    },
    {
      what: 'more in use than the total gives a negative free figure',
      settings: { TOTAL: 4293918720, USED: 5000000000 },
      expected: { memoryUsed: 4768.3701171875, memoryTotal: 4095, memoryFree: -673.3701171875 },
    },
    { what: 'utilisation 300 shows as 100, not its low byte 44', settings: { GPU: 300 }, expected: { usage: 100 } },
    { what: 'utilisation 256 shows as 100, not 0', settings: { GPU: 256 }, expected: { usage: 100 } },
    { what: 'utilisation 100', settings: { GPU: 100 }, expected: { usage: 100 } },
    { what: 'utilisation 0', settings: { GPU: 0 }, expected: { usage: 0 } },
    {
      what: 'a UTF-8 name arrives unchanged',
      settings: { NAME_HEX: Buffer.from('GeForce RTX™ 4090 — Ü').toString('hex') },
      expected: { model: 'GeForce RTX™ 4090 — Ü' },
    },
    {
      what: 'a name that fills the whole buffer is read up to its end only',
      settings: { NAME: 'N'.repeat(120) },
      expected: { model: 'N'.repeat(96) },
    },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      const { info, calls } = gpuInfo(c.settings);
      assert.deepStrictEqual(info, { ...DEFAULT, ...c.expected });
      assert.deepStrictEqual(calls, FULL_CYCLE);
    });
  }
});

test('brand values: the table is accepted, values beyond it fall back to WMI', async (t) => {
  const cases = [
    { brand: 0, nvml: true },
    { brand: 11, nvml: true }, // CloudGaming
    { brand: 16, nvml: true }, // TitanRTX
    { brand: 17, nvml: false },
    { brand: 4294967295, nvml: false },
  ];
  for (const c of cases) {
    await t.test(`brand ${c.brand}`, () => {
      const { info, calls } = gpuInfo({ BRAND: c.brand });
      if (c.nvml) {
        assert.deepStrictEqual(info, DEFAULT);
        assert.deepStrictEqual(calls, FULL_CYCLE);
      } else {
        assert.deepStrictEqual(info, wmi);
        assert.deepStrictEqual(calls, [...OPENING.slice(0, 5), 'nvmlShutdown', 'unload']);
      }
    });
  }
});

test('an opening step that fails falls back to WMI, shutting NVML down once it was initialised', async (t) => {
  const cases = [
    // Not initialised, so nothing to shut down.
    { what: 'nvmlInit_v2 fails', settings: { FAIL: 'nvmlInit_v2' }, reached: 2, shutdown: false },
    { what: 'no device 0', settings: { FAIL: 'nvmlDeviceGetHandleByIndex_v2' }, reached: 3, shutdown: true },
    { what: 'the name fails', settings: { FAIL: 'nvmlDeviceGetName' }, reached: 4, shutdown: true },
    { what: 'the brand fails', settings: { FAIL: 'nvmlDeviceGetBrand' }, reached: 5, shutdown: true },
    { what: 'the PCI information fails', settings: { FAIL: 'nvmlDeviceGetPciInfo_v3' }, reached: 6, shutdown: true },
    { what: 'a name that is not UTF-8', settings: { NAME_HEX: '47ff4a' }, reached: 4, shutdown: true },
    { what: 'a bus id that is not UTF-8', settings: { BUS_ID_HEX: '30c0' }, reached: 6, shutdown: true },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      const { info, calls } = gpuInfo(c.settings);
      assert.deepStrictEqual(info, wmi);
      const closing = c.shutdown ? ['nvmlShutdown', 'unload'] : ['unload'];
      assert.deepStrictEqual(calls, [...OPENING.slice(0, c.reached), ...closing]);
    });
  }
});

test('a reading that fails gives 0 for its own figure only', async (t) => {
  const cases = [
    // Handle look-ups: #1 is the opening's, then one per reading (used, total, utilisation).
    { fail: 'nvmlDeviceGetHandleByIndex_v2#2', expected: { memoryUsed: 0, memoryFree: 8192 } },
    { fail: 'nvmlDeviceGetHandleByIndex_v2#3', expected: { memoryTotal: 0, memoryFree: -1536 } },
    { fail: 'nvmlDeviceGetHandleByIndex_v2#4', expected: { usage: 0 } },
    { fail: 'nvmlDeviceGetMemoryInfo#1', expected: { memoryUsed: 0, memoryFree: 8192 } },
    { fail: 'nvmlDeviceGetMemoryInfo#2', expected: { memoryTotal: 0, memoryFree: -1536 } },
    { fail: 'nvmlDeviceGetUtilizationRates', expected: { usage: 0 } },
  ];
  for (const c of cases) {
    await t.test(c.fail, () => {
      const { info, calls } = gpuInfo({ FAIL: c.fail });
      assert.deepStrictEqual(info, { ...DEFAULT, ...c.expected });
      // A failed handle look-up skips its reading's own call; everything else still happens.
      const expectedCalls = c.fail.startsWith('nvmlDeviceGetHandleByIndex_v2#')
        ? FULL_CYCLE.filter((_, i) => i !== OPENING.length + 2 * (Number(c.fail.slice(-1)) - 2) + 1)
        : FULL_CYCLE;
      assert.deepStrictEqual(calls, expectedCalls);
    });
  }
});

test('a library that lacks an entry point fails only what needs it', async (t) => {
  t.after(() => gpu.install('full'));
  await t.test('without nvmlDeviceGetUtilizationRates: usage 0, the rest from NVML', () => {
    gpu.install('without_utilization');
    const { info, calls } = gpuInfo({});
    assert.deepStrictEqual(info, { ...DEFAULT, usage: 0 });
    assert.deepStrictEqual(calls, FULL_CYCLE.filter((call) => !call.startsWith('nvmlDeviceGetUtilizationRates')));
  });
  await t.test('without nvmlInit_v2: unloaded again and WMI answers', () => {
    gpu.install('without_init');
    const { info, calls } = gpuInfo({});
    assert.deepStrictEqual(info, wmi);
    assert.deepStrictEqual(calls, ['load', 'unload']);
  });
});

test('calls from a worker thread load, read and release NVML on their own', async () => {
  gpu.configure({});
  const results = await inWorker('return [addon.getGpuInfo(), addon.getGpuInfo()];');
  assert.deepStrictEqual(results, [DEFAULT, DEFAULT]);
  assert.deepStrictEqual(gpu.calls(), [...FULL_CYCLE, ...FULL_CYCLE]);
  assert.deepStrictEqual(addon.getGpuInfo(), DEFAULT); // and the main thread still works
});

// The monitor's adapters through NVML, with our stand-in nvml.dll in this prefix copy's system32:
// the devices it shows are those getGpuInfo would take, and NVML's start-up, however slow, keeps
// off the JavaScript thread.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ROOT, runInFolder } = require('../support.js');
const gpu = require('./gpu_support.js');

const MONITOR = path.join(ROOT, 'npm', 'norvane', 'monitor.js');
const { createMonitor } = require(MONITOR);
const GiB = 2 ** 30;

before(() => gpu.install('full'));
after(() => gpu.remove());

function gpusWith(settings) {
  gpu.configure(settings);
  const monitor = createMonitor();
  try {
    return monitor.sampleSync().gpus;
  } finally {
    monitor.close();
  }
}

test('every device NVML counts, each only when it passes the checks getGpuInfo applies', async (t) => {
  const both = [
    { name: 'NVIDIA Stand-in 3000', memoryTotal: 8 * GiB, memoryUsed: 1.5 * GiB, usage: 37, temperature: 61 },
    { name: 'Second stand-in', memoryTotal: 8 * GiB, memoryUsed: 1.5 * GiB, usage: 37, temperature: 61 },
  ];
  const withoutTemperature = both.map(({ temperature, ...rest }) => rest);
  const cases = [
    { what: 'as the driver answers', settings: {}, expected: both },
    // The stand-in answers these for both of its devices.
    { what: 'a brand NVML does not define', settings: { BRAND: 999 }, expected: [] },
    { what: 'a bus id that is not UTF-8', settings: { BUS_ID_HEX: 'ff' }, expected: [] },
    { what: 'no PCI information', settings: { FAIL: 'nvmlDeviceGetPciInfo_v3' }, expected: [] },
    { what: 'no brand', settings: { FAIL: 'nvmlDeviceGetBrand' }, expected: [] },
    { what: 'a name that is not UTF-8', settings: { NAME_HEX: 'c3' }, expected: [both[1]] },
    { what: 'no temperature', settings: { FAIL: 'nvmlDeviceGetTemperature' }, expected: withoutTemperature },
    // A driver without a sensor answers success and 0.
    { what: 'a temperature of 0', settings: { TEMP: 0 }, expected: withoutTemperature },
    { what: 'the hottest a sensor reads', settings: { TEMP: 200 }, expected: both.map((g) => ({ ...g, temperature: 200 })) },
    { what: 'hotter than a sensor reads', settings: { TEMP: 201 }, expected: withoutTemperature },
  ];
  for (const c of cases) {
    await t.test(c.what, () => assert.deepStrictEqual(gpusWith(c.settings), c.expected));
  }
});

test("the GPUs' temperatures are the die sensor's, listed in the sample's temperatures by adapter name", () => {
  gpu.configure({ TEMP: 72 });
  const monitor = createMonitor();
  let sample;
  try {
    sample = monitor.sampleSync();
  } finally {
    monitor.close();
  }
  assert.deepStrictEqual(sample.gpus.map((g) => g.temperature), [72, 72]);
  // Wine's pdh has no thermal zone counter: only the GPUs'.
  assert.deepStrictEqual(sample.temperatures, [
    { name: 'NVIDIA Stand-in 3000', celsius: 72, source: 'gpu' },
    { name: 'Second stand-in', celsius: 72, source: 'gpu' },
  ]);
  const asked = gpu.calls().filter((c) => c.startsWith('nvmlDeviceGetTemperature'));
  assert.ok(asked.length >= 2 && asked.every((c) => c.endsWith('sensor=0')), asked.join('\n'));
});

test('createMonitor() returns while NVML is still starting; the samples have its adapters', () => {
  const gate = path.join(os.tmpdir(), `norvane-nvml-gate-${process.pid}`);
  fs.rmSync(gate, { force: true });
  gpu.configure({ INIT_GATE: gate });
  const log = gpu.LOG;
  try {
    const r = runInFolder(
      process.execPath,
      (dir) => {
        fs.writeFileSync(
          path.join(dir, 'child.js'),
          `const fs = require('fs');
          const monitor = require(${JSON.stringify(MONITOR)}).createMonitor();
          // nvmlInit_v2 cannot have returned before the gate exists, but only this thread opens it.
          const during = fs.existsSync(${JSON.stringify(log)}) ? fs.readFileSync(${JSON.stringify(log)}, 'utf8') : '';
          fs.writeFileSync(${JSON.stringify(gate)}, '');
          monitor.sample().then((s) => {
            fs.writeFileSync(process.argv[2], JSON.stringify({ during, gpus: s.gpus.map((g) => g.name) }));
            monitor.close();
          });`,
        );
        return [path.join(dir, 'child.js'), path.join(dir, 'out.json')];
      },
      { timeout: 60000, files: ['out.json'] },
    );
    assert.ifError(r.error);
    assert.strictEqual(r.status, 0, r.stderr);
    const seen = JSON.parse(r.files['out.json']);
    assert.doesNotMatch(seen.during, /nvmlInit_v2 returned/, 'createMonitor() waited for NVML');
    assert.deepStrictEqual(seen.gpus, ['NVIDIA Stand-in 3000', 'Second stand-in']);
  } finally {
    fs.rmSync(gate, { force: true });
  }
});

// Where nvml.dll is loaded from: System32, then NVIDIA's NVSMI folder under Program Files, and
// never from the working directory or PATH, where anyone could plant a library of that name.
// The steps build on one another (this file has its own prefix copy), so they run in order.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { loadAddon } = require('../support.js');
const gpu = require('./gpu_support.js');

const addon = loadAddon();
const NVSMI_NVML = path.join(gpu.NVSMI_DIR, 'nvml.dll');
const STANDIN_MODEL = 'NVIDIA Stand-in 3000';

const planted = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-planted-'));
const originalCwd = process.cwd();
const originalPath = process.env.PATH;

after(() => {
  process.chdir(originalCwd);
  process.env.PATH = originalPath;
  gpu.remove(NVSMI_NVML);
  gpu.remove(gpu.SYSTEM32_NVML);
  fs.rmSync(planted, { recursive: true, force: true });
});

test('a nvml.dll in the working directory or on PATH is not loaded', () => {
  gpu.install('full', path.join(planted, 'nvml.dll'));
  process.chdir(planted);
  process.env.PATH = `${planted};${originalPath}`;
  gpu.configure({});
  const info = addon.getGpuInfo();
  assert.notStrictEqual(info, null);
  assert.notStrictEqual(info.model, STANDIN_MODEL);
  // The stand-in logs its own loading, so an empty log means it was never mapped.
  assert.deepStrictEqual(gpu.calls(), []);
});

test('without one in System32, NVIDIA\'s NVSMI folder under Program Files is used', () => {
  gpu.install('without_utilization', NVSMI_NVML);
  gpu.configure({});
  const info = addon.getGpuInfo();
  assert.strictEqual(info.model, STANDIN_MODEL);
  assert.strictEqual(info.usage, 0); // this variant has no utilisation entry point
  assert.deepStrictEqual(gpu.calls().slice(0, 2), ['load', 'nvmlInit_v2']);
  assert.deepStrictEqual(gpu.calls().slice(-2), ['nvmlShutdown', 'unload']);
});

test('System32 comes before the NVSMI folder', () => {
  gpu.install('full', gpu.SYSTEM32_NVML);
  gpu.configure({});
  const info = addon.getGpuInfo();
  assert.strictEqual(info.model, STANDIN_MODEL);
  assert.strictEqual(info.usage, 37); // the full variant, so the System32 copy answered
});

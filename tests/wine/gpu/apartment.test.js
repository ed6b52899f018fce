// The COM apartment of the calling thread around a collection, seen from a probe program that
// runs the real collector: the WMI path leaves the thread in the multithreaded apartment, the
// NVML path does not touch COM, and a thread already in a single-threaded apartment cannot use
// WMI, so the collector finds no adapter.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const gpu = require('./gpu_support.js');

const S_OK = '0x00000000';
const RPC_E_CHANGED_MODE = '0x80010106';

after(() => gpu.remove());

test('the WMI path leaves the thread in the multithreaded apartment', () => {
  gpu.remove();
  const [model, sta] = gpu.probe('collect');
  assert.match(model, /^model .+/);
  assert.strictEqual(sta, `sta ${RPC_E_CHANGED_MODE}`);
});

test('a thread in a single-threaded apartment gets no record', () => {
  gpu.remove();
  assert.deepStrictEqual(gpu.probe('collect-in-sta'), [`sta ${S_OK}`, 'null']);
});

test('the NVML path does not initialise COM on the calling thread', () => {
  gpu.install('full');
  gpu.configure({});
  assert.deepStrictEqual(gpu.probe('collect'), ['model NVIDIA Stand-in 3000', `sta ${S_OK}`]);
});

// The copy of the monitor's sensor parts into their JavaScript form, through a test-only addon
// that hands fixed samples to the extension's own copy: batteries (Wine lists no battery device),
// a process's memory beyond 32 bits, a temperature below 0, and each part and figure absent.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixturesDir } = require('../support.js');

const fixture = require(path.join(fixturesDir, 'gpu', 'sensor_form_fixture.node'));

test('the sensor parts in their order, each figure given and no other', () => {
  const s = fixture.sensorSample();
  assert.deepStrictEqual(Object.keys(s).slice(-4), ['gpus', 'gpuProcesses', 'temperatures', 'power']);
  assert.deepStrictEqual(s.gpus, [{ name: 'RTX A', temperature: 61 }]);
  assert.deepStrictEqual(s.gpuProcesses, [
    // 5 GiB + 1 as an exact number; a measured 0 stays 0.
    { pid: 4294967292, adapter: 'RTX A', engineSeconds: 12.25, usage: 37.5, dedicatedBytes: 5 * 2 ** 30 + 1, sharedBytes: 0 },
    { pid: 8, adapter: 'RTX A', dedicatedBytes: 4096 },
  ]);
  assert.deepStrictEqual(s.temperatures, [
    { name: '\\_TZ.THM0', celsius: -5.25, source: 'thermalZone' },
    { name: 'RTX A', celsius: 61, source: 'gpu' },
  ]);
  // false is a figure: on mains.
  assert.deepStrictEqual(s.power, {
    onBattery: false,
    percent: 80,
    batteries: [
      { name: 'DELL 7FHR', designCapacity: 56000, fullCapacity: 51200, remainingCapacity: 40960, rate: -9500, voltage: 11400 },
      { name: 'Battery 1' },
    ],
  });
});

test('a power status of unknowns has only its battery list; parts the system does not give are absent', () => {
  assert.deepStrictEqual(fixture.bareSample().power, { batteries: [] });
  const none = fixture.sampleWithoutSensors();
  for (const key of ['gpuProcesses', 'temperatures', 'power']) assert.ok(!(key in none), key);
  assert.deepStrictEqual(none.gpus, []);
});

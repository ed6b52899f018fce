// The copy of memory and process records into their JavaScript form, through a test-only addon
// that hands fixed records to the module's own copy: swap, which Wine never reports, counts
// beyond 32 bits, and single-precision percentages.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixturesDir } = require('../support.js');

const fixture = require(path.join(fixturesDir, 'host_processor', 'memory_process_form_fixture.node'));

test('memory with swap: eight properties in order, sizes cut to their low 32 bits', () => {
  const info = fixture.memoryRecord();
  assert.deepStrictEqual(Object.entries(info), [
    ['total', 16384],
    ['usage', 62.493896484375],
    ['used', 10239],
    ['free', 6145],
    ['swapTotal', 8192],
    ['swapUsed', 4096],
    ['swapFree', 4096],
    // A third in single precision, widened exactly.
    ['swapUsage', 33.333335876464844],
  ]);
});

test('memory without swap: only the four physical properties', () => {
  const info = fixture.memoryRecordWithoutSwap();
  assert.deepStrictEqual(Object.entries(info), [
    ['total', 0],
    ['usage', 0],
    ['used', 0],
    ['free', 0],
  ]);
  assert.ok(!('swapTotal' in info) && !('swapUsage' in info));
});

test('process: identifier and times cut to 32 bits, percentages widened from single precision', () => {
  assert.deepStrictEqual(Object.entries(fixture.processRecord()), [
    ['pid', 4294967292],
    ['name', 'Grüße.exe'],
    ['startTime', 1700000000],
    ['runTime', 5],
    ['cpuUsage', 0.6100000143051147],
    ['memoryUsage', Math.fround(387.46)],
    ['usedMemory', 100.5],
  ]);
});

test('process without percentages: those properties are absent, the others keep their order', () => {
  const info = fixture.processRecordWithoutShares();
  assert.deepStrictEqual(Object.keys(info), ['pid', 'name', 'startTime', 'runTime', 'usedMemory']);
  assert.ok(!('cpuUsage' in info) && !('memoryUsage' in info));
});

test('two calls give two distinct objects', () => {
  const a = fixture.processRecord();
  const b = fixture.processRecord();
  assert.notStrictEqual(a, b);
  assert.deepStrictEqual(a, b);
});

// One complete PDH reading per counter path, run through the real reader in a probe program.
// Wine has neither GPU counter, so adding them fails; the two counters it has read as 0.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { probe } = require('./gpu_support.js');

test('readings and their failure messages', () => {
  const cases = [
    // 0xC0000BB9, PDH_CSTATUS_NO_OBJECT, written as an unsigned decimal.
    { path: '\\GPU Adapter Memory(*)\\Dedicated Usage', expected: 'fail Could not add counter: 3221228473' },
    { path: '\\GPU Engine(*)\\Utilization Percentage', expected: 'fail Could not add counter: 3221228473' },
    { path: 'not a counter path', expected: 'fail Could not add counter: 3221228473' },
    // A counter that exists goes through every step, closing the query included.
    { path: '\\System\\System Up Time', expected: 'ok 0' },
    { path: '\\Processor(_Total)\\% Processor Time', expected: 'ok 0' },
  ];
  const lines = probe('pdh', ...cases.map((c) => c.path));
  assert.deepStrictEqual(
    lines.map((line, i) => ({ path: cases[i].path, line })),
    cases.map((c) => ({ path: c.path, line: c.expected })),
  );
});

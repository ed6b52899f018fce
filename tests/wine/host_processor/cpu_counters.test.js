// The load of getCpuInfo through a stand-in pdh.dll of our own, for the counter situations that
// Wine's PDH cannot show: a query that cannot be opened, an idle-time counter without a value, and
// one with a value. Each case runs in a child node.exe that loads the stand-in in place of Wine's
// pdh (WINEDLLOVERRIDES); this file has its own copy of the Wine prefix, and puts the original
// system32\pdh.dll back when it is done.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { loadAddon, addonPath, runInFolder, useStandInPdh } = require('../support.js');
const { withBusyProcessors, withOwnCpuTime } = require('./busy_threads.js');

const FIELDS = ['modelName', 'physicalCores', 'logicalCores', 'frequency', 'usage'];
// The real figures, read through Wine's own pdh in this process.
const reference = loadAddon().getCpuInfo();

useStandInPdh();

// getCpuInfo in a child whose pdh is the stand-in in the given mode: the record, how long the
// call took, and the stand-in's log of calls (the child's own: each child has a folder of its own).
function cpuInfoWith(mode) {
  const script = (out) => `
    const { performance } = require('node:perf_hooks');
    const addon = require(${JSON.stringify(path.resolve(addonPath))});
    const start = performance.now();
    const info = addon.getCpuInfo();
    const ms = performance.now() - start;
    require('node:fs').writeFileSync(${JSON.stringify(out)}, JSON.stringify({ info, ms }));
  `;
  const r = runInFolder(process.execPath, (dir) => ['-e', script(path.join(dir, 'out.json'))], {
    env: (dir) => ({ WINEDLLOVERRIDES: 'pdh=n', NORVANE_PDH_STANDIN: mode, NORVANE_PDH_LOG: path.join(dir, 'calls.log') }),
    files: ['out.json', 'calls.log'],
  });
  assert.strictEqual(r.status, 0, `child for ${mode} exited with ${r.status} ${r.error || ''} ${r.stderr}`);
  const calls = r.files['calls.log'].split('\n').filter(Boolean);
  return { ...JSON.parse(r.files['out.json']), calls };
}

// A load measured in a child while this process's threads spun: a whole percent that includes at
// least about what those threads got of the machine meanwhile (all of it when they have every
// processor, two of fifteen under taskset -c 0,1), so that a load left at 0 shows. They must have
// got 2 % at least, so that half of it is a whole percent that a load left at 0 fails (beside five
// other suites on a busy machine they once got 3.9 %).
function assertBusyLoad(usage, own) {
  assert.ok(Number.isInteger(usage) && usage >= 0 && usage <= 100, `${usage}`);
  assert.ok(own >= 2, `the busy threads got only ${own.toFixed(1)} % of the processors`);
  assert.ok(usage >= own / 2, `usage ${usage}, the busy threads used ${own.toFixed(1)} %`);
}

// Every counter added is removed and every query opened is closed.
function assertReleased(calls) {
  const count = (name) => calls.filter((c) => c === name).length;
  assert.strictEqual(count('remove'), count('added'), calls.join(', '));
  assert.strictEqual(count('close'), count('open'), calls.join(', '));
}

function assertOtherFiguresAsUsual(info) {
  assert.deepStrictEqual(Object.keys(info), FIELDS);
  assert.strictEqual(info.modelName, reference.modelName);
  assert.strictEqual(info.physicalCores, reference.physicalCores);
  assert.strictEqual(info.logicalCores, reference.logicalCores);
  assert.ok(info.frequency > 0 && Math.abs(info.frequency - reference.frequency) < reference.frequency * 0.5);
}

test('the stand-in is the pdh the child loads', () => {
  const { calls } = cpuInfoWith('idle:50');
  assert.ok(calls.includes('open'), calls.join(', '));
});

test('an idle-time counter with a value: the load is 100 minus idle, rounded', () => {
  const cases = [
    { idle: '87.5', usage: 13 },
    { idle: '87.51', usage: 12 },
    { idle: '0', usage: 100 },
    { idle: '100', usage: 0 },
    { idle: '100.4', usage: 0 }, // a counter reading just above 100 is still no load below 0
  ];
  for (const c of cases) {
    const { info, ms, calls } = cpuInfoWith(`idle:${c.idle}`);
    assert.strictEqual(info.usage, c.usage, `idle ${c.idle}`);
    assert.ok(!Object.is(info.usage, -0));
    assert.ok(ms >= 200, `call took ${ms} ms`);
    assertOtherFiguresAsUsual(info);
    assert.deepStrictEqual(
      calls.filter((l) => l.startsWith('add ')),
      ['add \\Processor(_Total)\\% Idle Time'],
    );
    assert.strictEqual(calls.filter((l) => l === 'collect').length, 2);
    assertReleased(calls);
  }
});

test('an idle-time counter that cannot be added: added again in a new query, load from the system times', async () => {
  const { value: { info, calls }, ofAllProcessors: own } = await withBusyProcessors(() =>
    withOwnCpuTime(() => cpuInfoWith('no-counter')),
  );
  assertOtherFiguresAsUsual(info);
  assertBusyLoad(info.usage, own);
  // First refresh: open and add; second refresh: a new query and the counter once more.
  assert.deepStrictEqual(
    calls.filter((c) => c === 'open' || c.startsWith('add ')),
    ['open', 'add \\Processor(_Total)\\% Idle Time', 'open', 'add \\Processor(_Total)\\% Idle Time'],
  );
  // The object list refresh before re-adding is a process-ending stub under Wine: skipped there.
  assert.ok(!calls.includes('enum'), calls.join(', '));
  assertReleased(calls);
});

test('an idle-time counter without a value: the load comes from the system times, not 100', async () => {
  // Measured with no load of our own, so that a load read as 100 would show. Suites that run
  // beside this one keep every processor busy for a few seconds at a time, when the system times
  // rightly say 100 too; so up to three readings, a second apart, and one must be below 100.
  const usages = [];
  for (let attempt = 0; attempt < 3 && !usages.some((u) => u < 100); attempt++) {
    if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 1000));
    const { info, ms, calls } = cpuInfoWith('no-value');
    assert.ok(ms >= 200, `call took ${ms} ms`);
    assertOtherFiguresAsUsual(info);
    assert.ok(Number.isInteger(info.usage) && info.usage >= 0 && info.usage <= 100, `${info.usage}`);
    assertReleased(calls);
    usages.push(info.usage);
  }
  assert.ok(usages.some((u) => u < 100), `loads read: ${usages.join(', ')}`);
});

test('a query that cannot be opened: brand, cores and clock as usual, load from the system times', async () => {
  // Measured while every processor is busy, so that a load left at 0 would show.
  const { value: { info, ms, calls }, ofAllProcessors: own } = await withBusyProcessors(() =>
    withOwnCpuTime(() => cpuInfoWith('no-query')),
  );
  assert.ok(ms >= 200, `call took ${ms} ms`);
  assertOtherFiguresAsUsual(info);
  assertBusyLoad(info.usage, own);
  assert.ok(!calls.includes('open') && !calls.some((c) => c.startsWith('add ')), calls.join(', '));
  // The object list refresh is a process-ending stub under Wine: it is never called there.
  assert.ok(!calls.includes('enum'));
});

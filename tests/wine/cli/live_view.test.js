// What the live page computes, in node.exe: the history ring that `norvane serve` keeps (bounded,
// oldest first, however many points go through it), and the pure functions whose source the page
// runs (live_view.js): chart points, the axes, the process table's order and filter, and the texts
// of the sensor figures.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { PACKAGE_DIR } = require('./cli_support.js');
const sequence = require('./sample_sequence.js');
const sensors = require('./sensor_figures.js');

const { createRing } = require(path.join(PACKAGE_DIR, 'history_ring.js'));
const view = require(path.join(PACKAGE_DIR, 'live_view.js'));
const { pageSample, LIVE_LIMITS } = require(path.join(PACKAGE_DIR, 'live.js'));

const MiB = 2 ** 20;

test('the history ring keeps the last `capacity` items, oldest first, at any count pushed', () => {
  const cases = [
    { capacity: 1, pushed: 0, expected: [] },
    { capacity: 1, pushed: 3, expected: [2] },
    { capacity: 3, pushed: 2, expected: [0, 1] },
    { capacity: 3, pushed: 3, expected: [0, 1, 2] },
    { capacity: 3, pushed: 4, expected: [1, 2, 3] },
    { capacity: 3, pushed: 7, expected: [4, 5, 6] },
    { capacity: 600, pushed: 100000, expected: Array.from({ length: 600 }, (_, i) => 99400 + i) },
  ];
  for (const { capacity, pushed, expected } of cases) {
    const ring = createRing(capacity);
    for (let i = 0; i < pushed; i += 1) ring.push(i);
    const what = `capacity ${capacity}, ${pushed} pushed`;
    assert.deepStrictEqual(ring.toArray(), expected, what);
    assert.strictEqual(ring.size, expected.length, what);
    assert.strictEqual(ring.last(), expected.at(-1), what);
    // A copy: changing it leaves the ring as it was.
    ring.toArray().push('x');
    assert.deepStrictEqual(ring.toArray(), expected, what);
  }
  // The server's bound.
  assert.strictEqual(LIVE_LIMITS.history, 600);
  assert.strictEqual(view.HISTORY_POINTS, 600);
});

test('a history ring of no room is refused with a RangeError and the package\'s code', () => {
  for (const capacity of [0, -1, 1.5, NaN, Infinity, '3', undefined, 2 ** 53]) {
    assert.throws(() => createRing(capacity), (error) => error instanceof RangeError && error.code === 'ERR_NORVANE_INVALID_ARG', String(capacity));
  }
});

test('a chart point: time, CPU, memory as % and bytes, the machine\'s traffic and the disks\' summed, null where absent', () => {
  const s = pageSample(sequence.sampleAt(2));
  const time = Date.UTC(2026, 11, 21, 6, 0, 2);
  const used = 6 * 2 ** 30;
  const cases = [
    [s, [time, 24, 37.5, used, 1e6, 5e5, 2e6, 1e6]],
    // Two disks add up; a disk without a rate adds nothing, and no disk with one gives null.
    [{ ...s, disks: [{ readBytesPerSecond: 10, writeBytesPerSecond: 1 }, { readBytesPerSecond: 5 }, {}] }, [time, 24, 37.5, used, 1e6, 5e5, 15, 1]],
    [{ ...s, disks: [{ name: 'PhysicalDrive0' }] }, [time, 24, 37.5, used, 1e6, 5e5, null, null]],
    [{ ...s, disks: [] }, [time, 24, 37.5, used, 1e6, 5e5, null, null]],
    [{ ...s, cpu: { processors: [] } }, [time, null, 37.5, used, 1e6, 5e5, 2e6, 1e6]],
    [{ ...s, memory: { total: 0, used: 0 } }, [time, 24, null, 0, 1e6, 5e5, 2e6, 1e6]],
    [{ ...s, network: { interfaces: 0 } }, [time, 24, 37.5, used, null, null, 2e6, 1e6]],
  ];
  for (const [input, expected] of cases) assert.deepStrictEqual(view.chartPoint(input), expected);
  // Through JSON (as the page gets the history): the same point.
  assert.deepStrictEqual(view.chartPoint(JSON.parse(JSON.stringify(s))), cases[0][1]);
  assert.strictEqual(view.HISTORY_COLUMNS.length, cases[0][1].length);
});

test('the time axis: whole steps within the span, at most six, labelled in UTC', () => {
  const t0 = Date.UTC(2026, 11, 21, 6, 0, 3);
  const cases = [
    // span, step, first label
    [60e3, 10e3, '06:00:10'],
    [90e3, 15e3, '06:00:15'],
    [3 * 60e3, 30e3, '06:00:30'],
    [5 * 60e3, 60e3, '06:01'],
    [10 * 60e3, 120e3, '06:02'],
  ];
  for (const [span, step, first] of cases) {
    const ticks = view.timeTicks(t0, t0 + span);
    const what = `span ${span / 1000} s`;
    assert.ok(ticks.length >= 4 && ticks.length <= 6, `${what}: ${ticks.length} ticks`);
    assert.strictEqual(ticks[0].label, first, what);
    for (const [i, tick] of ticks.entries()) {
      assert.ok(tick.at >= t0 && tick.at <= t0 + span, what);
      assert.strictEqual(tick.at % step, 0, what);
      if (i > 0) assert.strictEqual(tick.at - ticks[i - 1].at, step, what);
      assert.strictEqual(tick.label, new Date(tick.at).toISOString().slice(11, step < 60e3 ? 19 : 16), what);
    }
  }
});

test('the rate axis: a top at or above the largest value, at most five steps, whole labels with units', () => {
  const cases = [
    [undefined, ['0 B/s', '256 B/s', '512 B/s', '768 B/s', '1 KiB/s']],
    [0, ['0 B/s', '256 B/s', '512 B/s', '768 B/s', '1 KiB/s']],
    [1500, ['0 B/s', '512 B/s', '1 KiB/s', '1.5 KiB/s']],
    [5e5, ['0 B/s', '128 KiB/s', '256 KiB/s', '384 KiB/s', '512 KiB/s']],
    [1e6, ['0 B/s', '256 KiB/s', '512 KiB/s', '768 KiB/s', '1 MiB/s']],
    [2 * MiB, ['0 B/s', '512 KiB/s', '1 MiB/s', '1.5 MiB/s', '2 MiB/s']],
    [2 * MiB + 1, ['0 B/s', '512 KiB/s', '1 MiB/s', '1.5 MiB/s', '2 MiB/s', '2.5 MiB/s']],
    [3e9, ['0 B/s', '1 GiB/s', '2 GiB/s', '3 GiB/s']],
  ];
  for (const [max, labels] of cases) {
    const scale = view.rateScale(max);
    assert.deepStrictEqual(scale.ticks.map((t) => t.label), labels, String(max));
    assert.ok(scale.top >= (max || 0), `${max}: top ${scale.top}`);
    assert.strictEqual(scale.top, scale.ticks.at(-1).value, String(max));
    assert.ok(scale.ticks.length <= 6, `${max}: ${scale.ticks.length} ticks`);
    // The step below the top is still under the largest value: no empty step at the top.
    assert.ok(scale.ticks.at(-2).value < Math.max(max || 0, 1024), `${max}: ${scale.ticks.at(-2).value}`);
  }
  assert.deepStrictEqual(view.PERCENT_TICKS.map((t) => t.label), ['0 %', '25 %', '50 %', '75 %', '100 %']);
});

// The pids in the table's order for a view over `processes`.
function order(processes, sample, v) {
  return view.visibleProcesses(processes, view.processColumns(sample), { filter: '', ...v }).map((p) => p.pid);
}

test('the process table sorts by any column either way, the absent last and equal ones by pid', () => {
  const rows = [
    { pid: 30, name: 'beta.exe', cpuUsage: 5, workingSet: 300, threads: 2 },
    { pid: 10, name: 'Alpha.exe', cpuUsage: 50, workingSet: 100, threads: 2 },
    { pid: 20, name: 'gamma.exe', workingSet: 200, threads: 9 },
    { pid: 40, name: 'delta.exe', cpuUsage: 5, threads: 1 },
  ];
  const s = { processes: rows };
  const cases = [
    [{ sort: 'cpu', descending: true }, [10, 30, 40, 20]],
    [{ sort: 'cpu', descending: false }, [30, 40, 10, 20]],
    [{ sort: 'memory', descending: true }, [30, 20, 10, 40]],
    [{ sort: 'memory', descending: false }, [10, 20, 30, 40]],
    [{ sort: 'name', descending: false }, [10, 30, 40, 20]],
    [{ sort: 'name', descending: true }, [20, 40, 30, 10]],
    [{ sort: 'pid', descending: false }, [10, 20, 30, 40]],
    [{ sort: 'pid', descending: true }, [40, 30, 20, 10]],
    [{ sort: 'threads', descending: true }, [20, 10, 30, 40]],
    // A column the sample does not have sorts by the first (pid).
    [{ sort: 'gpu', descending: true }, [40, 30, 20, 10]],
  ];
  for (const [v, expected] of cases) assert.deepStrictEqual(order(rows, s, v), expected, JSON.stringify(v));
  // The input is left as it was.
  assert.deepStrictEqual(rows.map((p) => p.pid), [30, 10, 20, 40]);
});

test('a click on a heading sorts by it in its own direction; on the same heading again, the other way', () => {
  const columns = view.processColumns({ processes: [] });
  const col = (key) => columns.find((c) => c.key === key);
  let v = { sort: 'cpu', descending: true, filter: 'x' };
  const steps = [
    ['cpu', 'cpu', false],
    ['cpu', 'cpu', true],
    ['memory', 'memory', true],
    ['memory', 'memory', false],
    ['name', 'name', false],
    ['name', 'name', true],
    ['pid', 'pid', false],
    ['handles', 'handles', true],
  ];
  for (const [clicked, sort, descending] of steps) {
    v = view.nextSort(v, col(clicked));
    assert.deepStrictEqual(v, { sort, descending, filter: 'x' }, `after ${clicked}`);
  }
});

test('the filter keeps the processes whose name contains its text or whose pid begins with it', () => {
  const rows = [
    { pid: 388, name: 'svchost.exe' },
    { pid: 1200, name: 'busy-loop.exe' },
    { pid: 3880, name: 'Memory-Hog.exe' },
    { pid: 12, name: 'pid388.exe' },
  ];
  const cases = [
    ['', [12, 388, 1200, 3880]],
    ['   ', [12, 388, 1200, 3880]],
    ['exe', [12, 388, 1200, 3880]],
    ['HOG', [3880]],
    [' hog ', [3880]],
    ['388', [12, 388, 3880]],
    ['12', [1200, 12].sort((a, b) => a - b)],
    ['1', [12, 1200]],
    ['88', [12]],
    ['loop', [1200]],
    ['nothing', []],
    ['.*', []],
  ];
  for (const [filter, expected] of cases) {
    assert.deepStrictEqual(order(rows, { processes: rows }, { sort: 'pid', descending: false, filter }), expected, JSON.stringify(filter));
  }
});

test('the process columns: page faults and the GPU columns only when the sample has them, GPU figures per process over its adapters', () => {
  const plain = pageSample(sequence.sampleAt(1));
  const keys = (s) => view.processColumns(s).map((c) => c.key);
  const base = ['pid', 'name', 'cpu', 'memory', 'threads', 'handles', 'read', 'write'];
  assert.deepStrictEqual(keys(plain), base);
  const full = pageSample(sensors.withSensors(sequence.sampleAt(1)));
  assert.deepStrictEqual(keys(full), [...base, 'faults', 'gpu', 'gpuMemory']);
  // An empty gpuProcesses is still the part given: the columns, with '-' for every process.
  assert.deepStrictEqual(keys({ ...plain, gpuProcesses: [] }), [...base, 'gpu', 'gpuMemory']);
  const text = (s, pid) => Object.fromEntries(view.processColumns(s).map((c) => [c.key, c.text(s.processes.find((p) => p.pid === pid))]));
  // busy-loop.exe on two adapters: the busier one's usage, the dedicated memory of both.
  assert.deepStrictEqual(text(full, 1200), {
    pid: '1200',
    name: 'busy-loop.exe',
    cpu: '98.0',
    memory: '20 MiB',
    threads: '1',
    handles: '40',
    read: '1000 B/s',
    write: '500 B/s',
    faults: '12007',
    gpu: '41.5',
    gpuMemory: '312 MiB',
  });
  assert.strictEqual(text(full, 388).gpu, '0.3');
  assert.strictEqual(text(full, 388).gpuMemory, '-', 'shared memory only: no dedicated figure');
  assert.strictEqual(text(full, 4).gpu, '-', 'a process on no adapter');
  assert.deepStrictEqual(order(full.processes, full, { sort: 'gpu', descending: true }), [1200, 388, 4, 2048, 3100, 5000]);
});

test('the sensor texts: Celsius, the power line and each battery\'s, only what the system says', () => {
  const celsius = [[47.85, '47.9 °C'], [71, '71 °C'], [-5.04, '-5 °C'], [0, '0 °C']];
  for (const [value, expected] of celsius) assert.strictEqual(view.celsiusText(value), expected);
  const power = [
    [sensors.POWER, 'on battery · charge 63 % · 2 h 5 min 9 s left'],
    [{ onBattery: false, percent: 100, batteries: [] }, 'on mains power · charge 100 %'],
    [{ onBattery: false, batteries: [] }, 'on mains power'],
    [{ batteries: [] }, 'no power state from this system'],
  ];
  for (const [input, expected] of power) assert.strictEqual(view.powerText(input), expected);
  const batteries = [
    [sensors.POWER.batteries[0], '31.6 Wh of 50.1 Wh · design 56 Wh · discharging 12.3 W · 11.87 V'],
    [sensors.POWER.batteries[1], 'full 20 Wh'],
    [{ remainingCapacity: 5000, rate: 2500 }, '5 Wh · charging 2.5 W'],
    [{ rate: 0 }, 'idle 0 W'],
    [{ name: 'BAT9' }, 'no figures'],
  ];
  for (const [input, expected] of batteries) assert.strictEqual(view.batteryText(input), expected);
});

test('the page sample carries the sensor parts the monitor gives, shaped, and none it does not', () => {
  const plain = JSON.parse(JSON.stringify(pageSample(sequence.sampleAt(1))));
  for (const key of ['temperatures', 'power', 'gpuProcesses']) assert.ok(!(key in plain), key);
  assert.ok(plain.processes.every((p) => !('pageFaults' in p)));
  const full = JSON.parse(JSON.stringify(pageSample(sensors.withSensors(sequence.sampleAt(1)))));
  assert.deepStrictEqual(full.temperatures, sensors.TEMPERATURES);
  assert.deepStrictEqual(full.power, sensors.POWER);
  // engineSeconds is not shown: left out.
  assert.deepStrictEqual(full.gpuProcesses, sensors.GPU_PROCESSES.map(({ engineSeconds, ...g }) => g));
  for (const p of full.processes) assert.strictEqual(p.pageFaults, sensors.pageFaults(p.pid));
});

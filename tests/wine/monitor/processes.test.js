// The monitor's process list against the processes Wine runs: a child appears with this process
// as its parent and disappears when it ends; its usage is its own CPU time over the interval, and
// that time is what Linux counted for the child's process.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { monitorModule, startSpinner, sleep } = require('./monitor_support.js');

// Linux's counts are in ticks of 10 ms; Wine's seconds are the same ticks converted.
const EPSILON = 1e-6;

// A sample's figures for the child, with Linux's counts for it read just before and after.
async function bracketed(monitor, spinner) {
  const before = spinner.linuxSeconds();
  const sample = await monitor.sample();
  const after = spinner.linuxSeconds();
  const seen = sample.processes.find((p) => p.pid === spinner.pid);
  assert.ok(seen, 'listed in the sample');
  for (const [key, mode] of [['userSeconds', 'user'], ['kernelSeconds', 'kernel']]) {
    assert.ok(
      seen[key] >= before[mode] - EPSILON && seen[key] <= after[mode] + EPSILON,
      `${key} ${seen[key]} within Linux's [${before[mode]}, ${after[mode]}]`,
    );
  }
  const busy = (t) => t.user + t.kernel;
  return { sample, seen, before: busy(before), after: busy(after) };
}

test('a busy child: listed under this process, its usage its CPU time over the interval, gone once stopped', async () => {
  const monitor = monitorModule.createMonitor();
  const spinner = await startSpinner();
  let stopped = false;
  try {
    const entry = monitorModule.getProcess(spinner.pid);
    assert.ok(entry, 'the child is found');
    assert.strictEqual(entry.name, 'node.exe');
    assert.strictEqual(entry.parentPid, process.pid);

    const first = await bracketed(monitor, spinner);
    const seenFirst = first.seen;
    await sleep(1500);
    const second = await bracketed(monitor, spinner);
    const seen = second.seen;
    assert.ok(typeof seen.cpuUsage === 'number');
    const interval = second.sample.interval;
    const cpuSeconds = seen.userSeconds + seen.kernelSeconds - (seenFirst.userSeconds + seenFirst.kernelSeconds);
    assert.ok(Math.abs(seen.cpuUsage - (100 * cpuSeconds) / interval) < 1e-6, `${seen.cpuUsage} vs ${cpuSeconds} s in ${interval} s`);
    // The usage is the share of one processor Linux gave the child between the two readings,
    // however loaded the machine: between what it counted from just after the first reading to
    // just before the second, and from just before the first to just after the second.
    const low = (100 * (second.before - first.after)) / interval;
    const high = (100 * (second.after - first.before)) / interval;
    assert.ok(seen.cpuUsage >= low - EPSILON && seen.cpuUsage <= high + EPSILON, `${seen.cpuUsage} within [${low}, ${high}]`);
    // One spinning thread: at most one processor's worth, and it spins all the time it is given.
    assert.ok(seen.cpuUsage > 0 && seen.cpuUsage <= 110, `${seen.cpuUsage}`);
    assert.strictEqual(seen.startTime.getTime(), entry.startTime.getTime());

    await spinner.stop();
    stopped = true;
    assert.strictEqual(monitorModule.getProcess(spinner.pid), null, 'gone from the snapshot');
    assert.ok(!monitorModule.getProcesses().some((p) => p.pid === spinner.pid));
    const third = await monitor.sample();
    assert.ok(!third.processes.some((p) => p.pid === spinner.pid), 'gone from the sample');
  } finally {
    if (!stopped) await spinner.stop();
    monitor.close();
  }
});

test('a process new since the previous reading has no usage in its first sample', async () => {
  const monitor = monitorModule.createMonitor();
  let spinner;
  try {
    spinner = await startSpinner();
    const s = monitor.sampleSync();
    const fresh = s.processes.find((p) => p.pid === spinner.pid);
    assert.ok(fresh, 'listed');
    assert.ok(!('cpuUsage' in fresh), 'no usage: it has no previous reading');
    const mine = s.processes.find((p) => p.pid === process.pid);
    assert.ok('cpuUsage' in mine, 'a process of the baseline has one');
  } finally {
    if (spinner) await spinner.stop();
    monitor.close();
  }
});

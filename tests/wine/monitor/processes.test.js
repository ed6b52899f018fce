// The monitor's process list against the processes Wine runs: a child appears with this process
// as its parent and disappears when it ends; its usage is its own CPU time over the interval.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { monitorModule, startSpinner, sleep } = require('./monitor_support.js');

test('a busy child: listed under this process, its usage its CPU time over the interval, gone once stopped', async () => {
  const monitor = monitorModule.createMonitor();
  const spinner = await startSpinner();
  let stopped = false;
  try {
    const entry = monitorModule.getProcess(spinner.pid);
    assert.ok(entry, 'the child is found');
    assert.strictEqual(entry.name, 'node.exe');
    assert.strictEqual(entry.parentPid, process.pid);

    const first = await monitor.sample();
    const seenFirst = first.processes.find((p) => p.pid === spinner.pid);
    assert.ok(seenFirst, 'listed in the first sample');
    await sleep(1500);
    const second = await monitor.sample();
    const seen = second.processes.find((p) => p.pid === spinner.pid);
    assert.ok(seen && typeof seen.cpuUsage === 'number');
    const cpuSeconds = seen.userSeconds + seen.kernelSeconds - (seenFirst.userSeconds + seenFirst.kernelSeconds);
    assert.ok(Math.abs(seen.cpuUsage - (100 * cpuSeconds) / second.interval) < 1e-6, `${seen.cpuUsage} vs ${cpuSeconds} s in ${second.interval} s`);
    // One spinning thread: about one processor, however loaded the machine (it cannot use more
    // than one, and it spins all the time it is given).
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

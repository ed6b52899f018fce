// The monitor's processor times against Linux's /proc/stat, which Wine answers them from: the
// same counters read just before and just after each sample bracket its figures, so the check
// holds however loaded the machine is. Wine has one processor group and refuses the idle states'
// times (both Wine 8 and 10), so the processors' own idle time is what these figures use.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { runInFolder } = require('../support.js');
const { PACKAGE_DIR, monitorModule, procStat, startSpinner, sleep } = require('./monitor_support.js');

// Ticks are 10 ms; the conversion to seconds adds at most a rounding error.
const EPSILON = 1e-6;

function within(value, low, high, what) {
  assert.ok(value >= low - EPSILON && value <= high + EPSILON, `${what}: ${value} not within [${low}, ${high}]`);
}

test('cumulative seconds per processor and mode lie between /proc/stat read before and after', () => {
  const monitor = monitorModule.createMonitor();
  try {
    const before = procStat();
    const s = monitor.sampleSync();
    const after = procStat();
    assert.strictEqual(s.cpu.processors.length, before.length);
    s.cpu.processors.forEach((p, i) => {
      for (const mode of ['user', 'kernel', 'idle']) within(p.seconds[mode], before[i][mode], after[i][mode], `cpu${i} ${mode}`);
      // Wine has no DPC or interrupt time of its own: both are part of Linux's kernel time.
      assert.strictEqual(p.seconds.dpc, 0);
      assert.strictEqual(p.seconds.interrupt, 0);
    });
  } finally {
    monitor.close();
  }
});

test('usage over an interval with busy children: the busy time /proc/stat counted in it, per processor and in total', async () => {
  const monitor = monitorModule.createMonitor();
  const spinners = [];
  try {
    // Two busy children: on a two-processor machine that is all of it, elsewhere a known part.
    spinners.push(await startSpinner(), await startSpinner());
    const outerStart = procStat();
    const first = monitor.sampleSync();
    const innerStart = procStat();
    await sleep(1500);
    const innerEnd = procStat();
    const second = monitor.sampleSync();
    const outerEnd = procStat();

    const busy = (t) => t.user + t.kernel;
    const sum = (stats, f) => stats.reduce((a, t) => a + f(t), 0);
    const checks = second.cpu.processors.map((p, i) => ({
      what: `cpu${i}`,
      figures: p,
      before: first.cpu.processors[i].seconds,
      after: p.seconds,
      busyLow: busy(innerEnd[i]) - busy(innerStart[i]),
      busyHigh: busy(outerEnd[i]) - busy(outerStart[i]),
      idleLow: innerEnd[i].idle - innerStart[i].idle,
      idleHigh: outerEnd[i].idle - outerStart[i].idle,
    }));
    checks.push({
      what: 'machine',
      figures: second.cpu,
      before: first.cpu.seconds,
      after: second.cpu.seconds,
      busyLow: sum(innerEnd, busy) - sum(innerStart, busy),
      busyHigh: sum(outerEnd, busy) - sum(outerStart, busy),
      idleLow: sum(innerEnd, (t) => t.idle) - sum(innerStart, (t) => t.idle),
      idleHigh: sum(outerEnd, (t) => t.idle) - sum(outerStart, (t) => t.idle),
    });
    for (const c of checks) {
      const busySeconds = c.after.user + c.after.kernel - (c.before.user + c.before.kernel);
      const idleSeconds = c.after.idle - c.before.idle;
      within(busySeconds, c.busyLow, c.busyHigh, `${c.what} busy seconds`);
      within(idleSeconds, c.idleLow, c.idleHigh, `${c.what} idle seconds`);
      const total = busySeconds + idleSeconds;
      if (total === 0) {
        assert.strictEqual(c.figures.usage, undefined, `${c.what}: no time, no usage`);
        continue;
      }
      assert.ok(Math.abs(c.figures.usage - (100 * busySeconds) / total) < 1e-6, `${c.what} usage is its busy share`);
      assert.ok(Math.abs(c.figures.modes.user - (100 * (c.after.user - c.before.user)) / total) < 1e-6);
    }
    // The children's own CPU time was spent on these processors within the interval.
    const childSeconds = spinners.reduce((a, sp) => {
      const p1 = first.processes.find((p) => p.pid === sp.pid);
      const p2 = second.processes.find((p) => p.pid === sp.pid);
      assert.ok(p1 && p2, `child ${sp.pid} listed in both samples`);
      return a + p2.userSeconds + p2.kernelSeconds - (p1.userSeconds + p1.kernelSeconds);
    }, 0);
    assert.ok(childSeconds > 0, 'the children ran');
    const machineBusy = second.cpu.seconds.user + second.cpu.seconds.kernel - (first.cpu.seconds.user + first.cpu.seconds.kernel);
    // A process's times and the processors' are ticked separately: allow two ticks per child.
    assert.ok(childSeconds <= machineBusy + 0.02 * spinners.length, `children ${childSeconds} s within the machine's busy ${machineBusy} s`);
  } finally {
    await Promise.all(spinners.map((sp) => sp.stop()));
    monitor.close();
  }
});

test('a monitor says once, on the debug channel, that the idle states\' times are refused and which idle time it uses', () => {
  const script = `const m = require(${JSON.stringify(path.join(PACKAGE_DIR, 'monitor.js'))}).createMonitor();
    m.sampleSync(); m.sampleSync(); m.close();`;
  const line =
    'norvane: processor idle time fell back: NtQuerySystemInformation(SystemProcessorIdleInformation) failed with 0xC0000003 (3221225475); the idle time of SystemProcessorPerformanceInformation is used';
  const r = runInFolder(process.execPath, ['-e', script], { env: { NORVANE_DEBUG: '1' } });
  assert.strictEqual(r.status, 0, r.stderr);
  const lines = r.stderr.split(/\r?\n/).filter((l) => l.includes('processor'));
  assert.deepStrictEqual(lines, [line], r.stderr);
});

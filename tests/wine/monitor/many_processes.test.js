// The monitor with as many processes as a busy desktop runs: 300 idle children of this process
// (the bench's idle program, which also ends by itself when this process ends), of which 100 are
// then stopped and 100 new ones started. Every child is listed once with this process as its
// parent; one in both readings has a usage, a stopped one is gone (or its identifier belongs to
// a newer process, which has none), a new one has none.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { monitorModule } = require('./monitor_support.js');
const { startIdle } = require('../../../bench/idle.js');

const CHILDREN = 300;
const REPLACED = 100;
const IDLE_NAME = 'bench_idle.exe';

// Ends the children and waits (bounded) until the system has ended each of them.
async function stop(children) {
  const exits = children.map((child) =>
    child.exitCode !== null || child.signalCode !== null
      ? Promise.resolve()
      : new Promise((resolve) => {
          child.once('exit', resolve);
          child.kill();
        }),
  );
  let timer;
  const bound = new Promise((resolve) => {
    timer = setTimeout(resolve, 20000);
  });
  await Promise.race([Promise.all(exits), bound]);
  clearTimeout(timer);
}

// This process's children in a list of processes, by pid; a pid listed twice fails the test.
function childrenIn(processes) {
  const byPid = new Map();
  for (const p of processes) {
    assert.ok(!byPid.has(p.pid) || p.parentPid !== process.pid, `pid ${p.pid} listed once`);
    if (p.parentPid === process.pid) byPid.set(p.pid, p);
  }
  return byPid;
}

test(`${CHILDREN} children: each listed with its parent, usage only across readings of the same process`, async (t) => {
  const monitor = monitorModule.createMonitor();
  const running = [];
  try {
    running.push(...(await startIdle(CHILDREN)));
    await monitor.sample(); // the children's first reading
    const second = await monitor.sample();
    const seen = childrenIn(second.processes);
    const pids = running.map((c) => c.pid);
    assert.strictEqual(new Set(pids).size, CHILDREN);
    assert.strictEqual(seen.size, CHILDREN, 'exactly the children started are listed under this process');
    const logical = second.cpu.processors.length || 1;
    for (const pid of pids) {
      const p = seen.get(pid);
      assert.ok(p, `child ${pid} listed`);
      assert.strictEqual(p.name, IDLE_NAME);
      assert.ok(p.startTime instanceof Date, `child ${pid} has a start time`);
      assert.ok(
        typeof p.cpuUsage === 'number' && p.cpuUsage >= 0 && p.cpuUsage <= 100 * logical,
        `child ${pid} in both readings: usage ${p.cpuUsage}`,
      );
    }
    assert.strictEqual(childrenIn(monitorModule.getProcesses()).size, CHILDREN, 'getProcesses() lists them too');

    const stopped = running.splice(0, REPLACED);
    await stop(stopped);
    running.push(...(await startIdle(REPLACED)));
    const third = await monitor.sample();
    const now = childrenIn(third.processes);
    assert.strictEqual(now.size, CHILDREN, 'the stopped children are gone, the new ones listed');
    const earlier = new Map([...seen].map(([pid, p]) => [pid, p.startTime.getTime()]));
    for (const child of running) {
      const p = now.get(child.pid);
      assert.ok(p, `child ${child.pid} listed`);
      const before = earlier.get(child.pid);
      if (before === p.startTime.getTime()) {
        assert.ok(typeof p.cpuUsage === 'number', `child ${child.pid} of both readings has a usage`);
      } else {
        // New since the previous reading, on a fresh identifier or on one a stopped child had.
        assert.ok(!('cpuUsage' in p), `new child ${child.pid} has no usage (${p.cpuUsage})`);
      }
    }
    let reused = 0;
    for (const child of stopped) {
      const p = third.processes.find((q) => q.pid === child.pid);
      if (p !== undefined) {
        reused++;
        assert.notStrictEqual(p.startTime?.getTime(), earlier.get(child.pid), `stopped ${child.pid} is not listed`);
        assert.ok(!('cpuUsage' in p), `pid ${child.pid} reused by ${p.name}: no usage from the stopped child's times`);
      }
    }
    t.diagnostic(`${reused} of the ${REPLACED} stopped children's identifiers were in use again`);
  } finally {
    await stop(running);
    monitor.close();
  }
});

// A short run of the bench (two rounds, one spawn round, two extra processes, two getProcessInfo
// calls per level, a two-second watch loop), so that the bench, the floor addon and the idle
// program keep working: it checks what the bench reports and that its tables and comparison hold
// every function and the monitor's rows, never how fast anything is.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { loadAddon } = require('../support');

const bench = path.join(__dirname, '..', '..', '..', 'bench');
const { runBench } = require(path.join(bench, 'calls.js'));
const report = require(path.join(bench, 'report.js'));
const { compare, render } = require(path.join(bench, 'compare.js'));

const positive = (x) => Number.isFinite(x) && x > 0;

const MONITOR_CALLS = ['monitor.sample()', 'monitor.sampleSync()', "sampleSync() of parts ['cpu']", 'getProcesses()'];
// A sample of every part is held to its platform calls more tightly than the other calls.
const SAMPLE_CALLS = ['monitor.sample()', 'monitor.sampleSync()'];

test('a short bench run measures every function against its floor, its peers and the scale', async () => {
  const names = Object.keys(loadAddon());
  const result = await runBench({
    rounds: 2,
    spawnRounds: 1,
    scaleLevels: [0, 2],
    scaleRounds: 1,
    processInfoCalls: 2,
    watchSeconds: 2,
  });
  // What --json prints must survive the trip through JSON unchanged.
  const parsed = JSON.parse(JSON.stringify(result));

  assert.deepStrictEqual(
    parsed.functions.map((f) => f.name),
    names,
  );
  for (const f of parsed.functions) {
    for (const key of ['callUs', 'floorUs', 'ratio', 'perSpawnNode']) {
      assert.ok(positive(f[key]), `${f.name}.${key} = ${f[key]}`);
    }
    const windowed = ['getCurrentNetwork', 'getProcessInfo', 'getCurrentProcessInfo', 'getCpuInfo'];
    assert.strictEqual(f.windowUs > 0, windowed.includes(f.name), f.name);
    assert.strictEqual(f.goal, windowed.includes(f.name) ? report.GOAL_WINDOWED : report.GOAL_PLAIN);
    // A windowed call takes at least its window, so its own time is never negative.
    assert.ok(f.ownUs >= 0 && f.ownUs <= f.callUs, `${f.name}: own ${f.ownUs} of ${f.callUs}`);
    // Only the windowed ones have a floor that waits out their window, and it does wait.
    assert.strictEqual('wokenFloorUs' in f, windowed.includes(f.name), f.name);
    if (windowed.includes(f.name)) {
      assert.ok(f.wokenFloorUs >= 0 && positive(f.wokenRatio), `${f.name}: ${f.wokenFloorUs}`);
    }
  }

  assert.deepStrictEqual(
    parsed.peers.map((p) => p.peer),
    [
      'os.hostname() + os.uptime()',
      'os.networkInterfaces()',
      'os.cpus()',
      'os.totalmem() + os.freemem()',
      'spawn wmic (one query)',
      'spawn node -e 0',
    ],
  );
  for (const p of parsed.peers) {
    assert.ok(positive(p.peerUs) && positive(p.ratio), `${p.peer}: ${p.peerUs} µs, ratio ${p.ratio}`);
  }

  // The monitor: each call beside its floor, one getCpuInfo beside sample(), the floor by part.
  const m = parsed.monitor;
  assert.strictEqual(m.rounds, 2);
  assert.deepStrictEqual(m.subjects.map((s) => s.name), MONITOR_CALLS);
  for (const s of m.subjects) {
    for (const key of ['us', 'floorUs', 'ratio']) assert.ok(positive(s[key]), `${s.name}.${key} = ${s[key]}`);
    assert.strictEqual(s.goal, SAMPLE_CALLS.includes(s.name) ? report.GOAL_SAMPLE : report.GOAL_PLAIN, s.name);
  }
  assert.strictEqual(m.cpuInfo.name, 'monitor.sample()');
  assert.ok(positive(m.cpuInfo.us) && positive(m.cpuInfo.ratio), JSON.stringify(m.cpuInfo));
  assert.strictEqual(m.cpuInfo.goal, report.GOAL_CPU_INFO);
  // getCpuInfo beside a sample of the processors alone.
  assert.strictEqual(m.cpuOnly.name, "sampleSync() of parts ['cpu']");
  assert.ok(positive(m.cpuOnly.us) && positive(m.cpuOnly.sampleUs) && positive(m.cpuOnly.ratio), JSON.stringify(m.cpuOnly));
  assert.strictEqual(m.cpuOnly.goal, report.GOAL_CPU_ONLY);
  assert.deepStrictEqual(
    m.floorParts.map((p) => p.name),
    ['clocks', 'processors', 'processes', 'memory', 'volumes', 'interfaces', 'disks', 'power'],
  );
  for (const p of m.floorParts) assert.ok(Number.isFinite(p.us) && p.us >= 0, `${p.name}: ${p.us}`);
  // The watch loop ran and both processes' times were read (under Wine, the wineserver's too).
  const w = m.watch;
  assert.strictEqual(w.intervalMs, 1000);
  assert.ok(w.samples >= 1 && w.seconds >= 2, `${w.samples} samples in ${w.seconds} s`);
  for (const figures of [w.process, w.wineserver]) {
    assert.ok(figures, 'measured');
    for (const key of ['loopPercent', 'idlePercent', 'netPercent']) assert.ok(Number.isFinite(figures[key]), `${key}: ${figures[key]}`);
    assert.ok(figures.loopPercent >= 0 && figures.idlePercent >= 0);
  }

  assert.deepStrictEqual(parsed.scale.levels, [0, 2]);
  assert.deepStrictEqual(
    parsed.scale.functions.map((f) => `${f.name} ${f.kind}`),
    [
      'getDiskInfo call',
      'getDiskInfo floor',
      'getProcessInfo call',
      'getProcessInfo floor',
      'monitor.sample() call',
      'monitor.sample() floor',
      'getProcesses() call',
      'getProcesses() floor',
    ],
  );
  // The process list's peers at each level: wmic's output was read, one getProcessInfo per process.
  const peersAt = parsed.scale.processPeers.atLevels;
  assert.strictEqual(peersAt.length, 2);
  for (const at of peersAt) {
    assert.ok(at.processes > 0 && at.wmicRows > at.processes / 2, `wmic listed ${at.wmicRows} of ${at.processes}`);
    assert.ok(positive(at.getProcessesUs) && positive(at.wmicUs) && positive(at.wmicRatio), JSON.stringify(at));
    assert.strictEqual(at.processInfo.calls, 2);
    assert.ok(positive(at.processInfo.totalUs) && positive(at.processInfo.ratio), JSON.stringify(at.processInfo));
  }
  // One sample at each level lists the bench's idle children (the target and the extra ones).
  assert.deepStrictEqual(
    peersAt.map((at) => at.children),
    peersAt.map((at, i) => ({ started: 1 + parsed.scale.levels[i], listed: 1 + parsed.scale.levels[i], others: 0, duplicates: 0, processes: at.children.processes })),
  );
  // The processes listed at each level hold at least the bench's children of that level (which
  // ones, by pid, is checked above). Not against the level before: a program of the prefix (a
  // console host of an earlier peer's spawn) may end between the levels on a busy machine.
  assert.strictEqual(parsed.scale.processes.length, 2);
  parsed.scale.processes.forEach((n, i) => assert.ok(n >= 1 + parsed.scale.levels[i], `${parsed.scale.processes}`));
  for (const f of parsed.scale.functions) {
    assert.strictEqual(f.us.length, 2);
    assert.ok(f.us.every(positive), `${f.name} ${f.kind}: ${f.us}`);
    assert.ok(Number.isFinite(f.perProcessUs) && Number.isFinite(f.perListedProcessUs));
  }

  // The tables for people name every function, peer and scale row.
  const text = report.render(parsed);
  for (const name of names) assert.match(text, new RegExp(`^${name} `, 'm'));
  for (const p of parsed.peers) assert.ok(text.includes(p.peer), p.peer);
  assert.match(text, /^getDiskInfo floor /m);
  for (const name of MONITOR_CALLS) assert.ok(text.includes(`\n${name} `), name);
  assert.match(text, /^one getCpuInfo\(\) /m);
  assert.match(text, /^watch\(\{ interval: 1000 \}\)/m);
  assert.match(text, /^getProcesses\(\) floor /m);
  assert.match(text, /^ +\+2 +\d+ +3 +3 +0 +0  ok$/m);
  const markdown = report.renderMarkdown(parsed);
  for (const name of names) assert.match(markdown, new RegExp(`^\\| \`${name}\` \\|`, 'm'));
  for (const name of MONITOR_CALLS) assert.ok(markdown.includes(`| \`${name}\` ÷ floor |`), name);
  for (const row of ['| one `getCpuInfo()` ÷', '| `monitor.sample()` lists each idle child once under the bench (1 / 3 children) | all |', '| spawn `wmic process get', '| one `getProcessInfo` per process', '| `watch({ interval: 1000 })`']) {
    assert.ok(markdown.includes(row), row);
  }

  // A run compared with itself: every function and monitor call, no change.
  const rows = compare(parsed, parsed);
  assert.deepStrictEqual(
    rows.map((r) => [r.name, r.change]),
    [...names, ...MONITOR_CALLS].map((n) => [n, 0]),
  );
  assert.match(render(rows), /^getMemoryInfo /m);
});

test('a scale-only run: the levels and the listed children, without the rounds of every function', async () => {
  const result = await runBench({ scaleOnly: true, spawnRounds: 1, scaleLevels: [0, 1], scaleRounds: 1, processInfoCalls: 1 });
  assert.ok(!('functions' in result) && !('peers' in result) && result.monitor === undefined, Object.keys(result).join());
  assert.deepStrictEqual(result.scale.levels, [0, 1]);
  assert.deepStrictEqual(
    result.scale.processPeers.atLevels.map((at) => at.children.listed),
    [1, 2],
  );
  const text = report.render(result);
  assert.match(text, /^norvane bench: scale levels only /);
  assert.match(text, /^monitor\.sample\(\) floor /m);
  assert.doesNotThrow(() => report.renderMarkdown(result));
});

test('the statistics behind the ratios', () => {
  assert.strictEqual(report.median([5, 1, 3]), 3);
  assert.strictEqual(report.median([4, 1, 3, 2]), 2.5);
  assert.strictEqual(report.quantile([0, 10, 20, 30, 40], 0.25), 10);
  // Half the interquartile range over the median.
  assert.strictEqual(report.spread([90, 100, 100, 100, 110]), 0);
  assert.strictEqual(report.spread([80, 90, 100, 110, 120]), 0.1);
  // Per-round ratios pair samples of the same round, and no more than both lists hold.
  assert.deepStrictEqual(report.pairedRatios([2, 9, 4], [1, 3]), [2, 3]);
  // The slope of µs over the number of processes.
  assert.strictEqual(report.slope([0, 25, 50], [100, 150, 200]), 2);
  assert.ok(Number.isNaN(report.slope([5, 5], [1, 2])));
});

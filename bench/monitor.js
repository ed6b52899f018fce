// The monitor (norvane/monitor over the extension's Sampler) in the bench's run: sample(),
// sampleSync() and getProcesses() next to the floor of their platform calls in interleaved
// rounds, and sample() next to one getCpuInfo() (which waits out a window for its usage, where a
// sample is computed against the previous reading). At each scale level the peers that give the
// same process list: spawning wmic, and one getProcessInfo per process. Then the processor time
// a watch loop costs, beside an idle baseline of the same process.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { pause } = require('./idle');
const report = require('./report');
const { timed, timedAsync, repetitions } = require('./timing');
const { createMonitorApi } = require('../npm/norvane/monitor.js');

// getProcessInfo measures each process's CPU over this window; its own time is the call less it.
const PROCESS_INFO_WINDOW_US = 200e3;

const WMIC_ARGS = ['process', 'get', 'ProcessId,ParentProcessId,Name,WorkingSetSize'];
const WMIC_PEER = `spawn wmic ${WMIC_ARGS.join(' ')}`;

// The monitor, its API over the given extension, and the mount paths its floor reads the space of
// (the ones the monitor lists; listing them is no part of a sample, the monitor keeps the list).
function monitorContext({ extension, norvane, floor }) {
  if (typeof floor.monitorSample !== 'function' || typeof floor.monitorProcesses !== 'function') {
    throw new Error('the floor addon has no monitorSample; rebuild it (npm run build)');
  }
  const api = createMonitorApi(extension);
  const monitor = api.createMonitor();
  // A monitor of the processors alone: a program that wants the load pays for its query only.
  const cpuMonitor = api.createMonitor({ parts: ['cpu'] });
  const mounts = monitor.sampleSync().volumes.map((v) => `${v.mount}\\`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-bench-'));
  return {
    api,
    monitor,
    cpuMonitor,
    norvane,
    floor,
    mounts,
    wmicOutput: path.join(work, 'wmic.txt'),
    close() {
      monitor.close();
      cpuMonitor.close();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

// The floor addon's parts of a sample: the clocks and the processors' times.
const CPU_FLOOR = 1 | 2;

// [name, call, floor, returns a Promise]. A full sample's floor is its platform calls one after
// another, as a reading made them before its queries ran side by side.
function subjects(ctx) {
  const sampleFloor = () => ctx.floor.monitorSample(ctx.mounts);
  return [
    ['monitor.sample()', () => ctx.monitor.sample(), sampleFloor, true],
    ['monitor.sampleSync()', () => ctx.monitor.sampleSync(), sampleFloor, false],
    ["sampleSync() of parts ['cpu']", () => ctx.cpuMonitor.sampleSync(), () => ctx.floor.monitorSample(ctx.mounts, CPU_FLOOR), false],
    ['getProcesses()', () => ctx.api.getProcesses(), () => ctx.floor.monitorProcesses(), false],
  ];
}

// The parts of a sample's floor, as the floor addon numbers them, for the breakdown.
const FLOOR_PARTS = [
  ['clocks', 1],
  ['processors', 2],
  ['processes', 4],
  ['memory', 8],
  ['volumes', 16],
  ['interfaces', 32],
  ['disks', 64],
  ['power', 128],
];

const timeOf = (fn, isAsync, reps) => (isAsync ? timedAsync(fn, reps) : timed(fn, reps));

// `rounds` interleaved rounds of every subject beside its floor (which goes first alternates),
// one getCpuInfo() per round, and each part of the sample's floor alone.
async function measureRounds(ctx, rounds) {
  const list = subjects(ctx).map(([name, call, floor, isAsync]) => ({ name, call, floor, isAsync }));
  for (const s of list) {
    await s.call(); // the first sample loads what the monitor keeps (NVML, the volume list)
    s.floor();
    s.reps = repetitions(s.floor);
    s.calls = [];
    s.floors = [];
  }
  ctx.norvane.getCpuInfo();
  const cpuInfo = [];
  const parts = FLOOR_PARTS.map(() => []);
  for (let round = 0; round < rounds; ++round) {
    for (const s of list) {
      if (round % 2 === 0) {
        s.calls.push(await timeOf(s.call, s.isAsync, s.reps));
        s.floors.push(timed(s.floor, s.reps));
      } else {
        s.floors.push(timed(s.floor, s.reps));
        s.calls.push(await timeOf(s.call, s.isAsync, s.reps));
      }
    }
    cpuInfo.push(timed(() => ctx.norvane.getCpuInfo()));
    FLOOR_PARTS.forEach(([, bit], i) => parts[i].push(timed(() => ctx.floor.monitorSample(ctx.mounts, bit))));
  }
  const sample = list[0];
  const cpuRatios = report.pairedRatios(cpuInfo, sample.calls);
  const cpuOnly = list[2];
  const cpuOnlyRatios = report.pairedRatios(cpuInfo, cpuOnly.calls);
  return {
    rounds,
    subjects: list.map((s) => {
      const ratios = report.pairedRatios(s.calls, s.floors);
      return {
        name: s.name,
        us: report.median(s.calls),
        floorUs: report.median(s.floors),
        ratio: report.median(ratios),
        spread: report.spread(ratios),
        goal: s.name === 'monitor.sample()' || s.name === 'monitor.sampleSync()' ? report.GOAL_SAMPLE : report.GOAL_PLAIN,
      };
    }),
    cpuInfo: {
      name: sample.name,
      us: report.median(cpuInfo),
      sampleUs: report.median(sample.calls),
      ratio: report.median(cpuRatios),
      spread: report.spread(cpuRatios),
      goal: report.GOAL_CPU_INFO,
    },
    cpuOnly: {
      name: cpuOnly.name,
      us: report.median(cpuInfo),
      sampleUs: report.median(cpuOnly.calls),
      ratio: report.median(cpuOnlyRatios),
      spread: report.spread(cpuOnlyRatios),
      goal: report.GOAL_CPU_ONLY,
    },
    floorParts: FLOOR_PARTS.map(([name], i) => ({ name, us: report.median(parts[i]) })),
  };
}

// The monitor's rows of the scale table, in the shape of calls.js's: [name, kind, fn, window,
// returns a Promise].
function scaleSubjects(ctx) {
  const rows = [];
  for (const [name, call, floor, isAsync] of subjects(ctx)) {
    if (name !== 'monitor.sample()' && name !== 'getProcesses()') continue; // the same work as sample(), one table is enough
    rows.push([name, 'call', call, 0, isAsync], [name, 'floor', floor, 0, false]);
  }
  return rows;
}

// wmic with its output in a file: under Wine it starts the desktop, which could otherwise inherit
// the bench's descriptors and hold them.
function spawnWmic(file) {
  const fd = fs.openSync(file, 'w');
  try {
    const r = spawnSync('wmic', WMIC_ARGS, { stdio: ['ignore', fd, fd], windowsHide: true });
    if (r.error) throw r.error;
    return r.status;
  } finally {
    fs.closeSync(fd);
  }
}

// The process rows wmic printed (UTF-16 with a byte order mark, one header line).
function wmicRows(file) {
  const bytes = fs.readFileSync(file);
  const text = bytes[0] === 0xff && bytes[1] === 0xfe ? bytes.toString('utf16le', 2) : bytes.toString('utf8');
  return Math.max(0, text.split(/\r?\n/).filter((line) => line.trim() !== '').length - 1);
}

// At one scale level: getProcesses() beside spawning wmic in `spawnRounds` rounds, then one
// getProcessInfo per listed process (at most `processInfoCalls` of them), as a program with only
// the nine functions would read the same list.
function peersAtLevel(ctx, spawnRounds, processInfoCalls) {
  const list = ctx.api.getProcesses();
  const getProcesses = () => ctx.api.getProcesses();
  const reps = repetitions(getProcesses);
  const own = [];
  const wmic = [];
  for (let round = 0; round < spawnRounds; ++round) {
    own.push(timed(getProcesses, reps));
    wmic.push(timed(() => spawnWmic(ctx.wmicOutput)));
  }
  const wmicRatios = report.pairedRatios(wmic, own);
  const pids = list.map((p) => p.pid).slice(0, processInfoCalls ?? list.length);
  let failed = 0;
  const calls = pids.map((pid) =>
    timed(() => {
      try {
        ctx.norvane.getProcessInfo(pid);
      } catch {
        failed++; // pids the system will not open (0, 4): a caller pays for them too
      }
    }),
  );
  const getProcessesUs = report.median(own);
  const totalUs = calls.reduce((a, t) => a + t, 0);
  return {
    processes: list.length,
    getProcessesUs,
    wmicUs: report.median(wmic),
    wmicRows: spawnRounds > 0 ? wmicRows(ctx.wmicOutput) : undefined,
    wmicRatio: report.median(wmicRatios),
    wmicSpread: report.spread(wmicRatios),
    processInfo: {
      calls: calls.length,
      failed,
      totalUs,
      ownPerCallUs: report.median(calls.map((t) => t - PROCESS_INFO_WINDOW_US)),
      ratio: totalUs / getProcessesUs,
    },
  };
}

// Whether one sample lists the bench's own children as they are: each started child once, with
// the bench as its parent and the idle program's name, and no other process under the bench.
async function childrenListed(ctx, children, name) {
  const sample = await ctx.monitor.sample();
  const started = new Set(children.map((c) => c.pid));
  let listed = 0;
  let others = 0;
  let duplicates = 0;
  const seen = new Set();
  for (const p of sample.processes) {
    if (seen.has(p.pid)) duplicates++;
    seen.add(p.pid);
    if (p.parentPid !== process.pid) continue;
    if (started.has(p.pid) && p.name === name) listed++;
    else others++;
  }
  return { started: started.size, listed, others, duplicates, processes: sample.processes.length };
}

function peersSummary(levels, atLevels) {
  return {
    wmicPeer: WMIC_PEER,
    wmicGoal: report.GOAL_WMIC,
    levels,
    atLevels,
  };
}

// Under Wine the calls of a sample are served partly by the prefix's wineserver, whose processor
// time is no part of node.exe's: it is read from Linux's /proc for the wineserver of this prefix.
// Elsewhere (or when it cannot be found) undefined.
function wineserverCpu() {
  const prefix = process.env.WINEPREFIX;
  if (process.platform !== 'win32' || !prefix || !fs.existsSync('Z:\\proc\\stat')) return undefined;
  const TICKS_PER_SECOND = 100; // Linux's USER_HZ
  for (const pid of fs.readdirSync('Z:\\proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const command = fs.readFileSync(`Z:\\proc\\${pid}\\cmdline`, 'latin1').split('\0')[0];
      if (!/wineserver/.test(command)) continue;
      const environment = fs.readFileSync(`Z:\\proc\\${pid}\\environ`, 'latin1').split('\0');
      if (!environment.includes(`WINEPREFIX=${prefix}`)) continue;
      const file = `Z:\\proc\\${pid}\\stat`;
      return () => {
        const stat = fs.readFileSync(file, 'latin1');
        // After the command in parentheses: state is the first field, utime the 12th, stime the 13th.
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return ((Number(fields[11]) + Number(fields[12])) * 1e6) / TICKS_PER_SECOND;
      };
    } catch {
      // a process that ended while being looked at, or one of another user
    }
  }
  return undefined;
}

// Processor time of node.exe (all its threads, the sampling thread among them) and of the
// wineserver over `body`, in µs, with the wall time.
async function cpuOver(server, body) {
  const c0 = process.cpuUsage();
  const s0 = server ? server() : undefined;
  const t0 = process.hrtime.bigint();
  const result = await body();
  const wallUs = Number(process.hrtime.bigint() - t0) / 1e3;
  const c = process.cpuUsage(c0);
  return {
    wallUs,
    processUs: c.user + c.system,
    serverUs: server ? server() - s0 : undefined,
    result,
  };
}

const percentOf = (parts, key) => {
  if (parts.some((p) => p[key] === undefined)) return undefined;
  const wall = parts.reduce((a, p) => a + p.wallUs, 0);
  return (100 * parts.reduce((a, p) => a + p[key], 0)) / wall;
};

// A watch loop of `intervalMs` for `seconds`, between two idle halves of the same length: the
// loop's processor time per second less the idle process's, in percent of one logical processor.
async function measureWatch(api, seconds, intervalMs = 1000) {
  const server = wineserverCpu();
  const monitor = api.createMonitor();
  try {
    const idleBefore = await cpuOver(server, () => pause(seconds * 500));
    const loop = await cpuOver(server, async () => {
      let samples = 0;
      const end = Date.now() + seconds * 1000;
      for await (const sample of monitor.watch({ interval: intervalMs })) {
        if (sample.processes.length > 0) samples++;
        if (Date.now() >= end) break;
      }
      return samples;
    });
    const idleAfter = await cpuOver(server, () => pause(seconds * 500));
    const idle = [idleBefore, idleAfter];
    const figures = (key) => {
      const loopPercent = percentOf([loop], key);
      const idlePercent = percentOf(idle, key);
      return loopPercent === undefined
        ? undefined
        : { loopPercent, idlePercent, netPercent: loopPercent - idlePercent };
    };
    return {
      seconds: loop.wallUs / 1e6,
      intervalMs,
      samples: loop.result,
      process: figures('processUs'),
      wineserver: figures('serverUs'),
      goalPercent: report.GOAL_WATCH_PERCENT,
    };
  } finally {
    monitor.close();
  }
}

module.exports = {
  monitorContext,
  measureRounds,
  scaleSubjects,
  peersAtLevel,
  childrenListed,
  peersSummary,
  measureWatch,
  WMIC_PEER,
};

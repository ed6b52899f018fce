// Every exported function next to its floor (the bare platform calls it cannot do without, from
// the bench-only floor addon) and next to its peers (Node's own os functions, and spawning a
// child as a child-process-based library must), all in one node.exe and in the same interleaved
// rounds, so that the ratios hold on a machine whose speed changes from run to run; the monitor
// the same way (bench/monitor.js). Then the cost of each extra running process for the functions
// that walk the process table, and the processor time of a monitor's watch loop.
//
//   npm run bench [-- --json | --markdown] [-- --rounds N --spawn-rounds N --scale 0,25,50 --scale-rounds N]
//                 [-- --scale-only --process-info-calls N]
//                 [-- --monitor-rounds N --watch-seconds N] [-- --out FILE] [-- --addon OTHER.node]
//   (on Windows: node bench/calls.js ...)
//
// Absolute times differ from machine to machine and from run to run; compare ratios, and compare
// two commits with bench/compare.js on their --json output.
'use strict';
const os = require('node:os');
const fs = require('node:fs');
const { parseArgs } = require('node:util');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { addonPath, extensionPath, floorPath, idlePath } = require('./paths');
const { startIdle, stopIdle, pause } = require('./idle');
const report = require('./report');
const { timed, timedAsync, repetitions } = require('./timing');
const monitorBench = require('./monitor');

const IDLE_NAME = path.win32.basename(idlePath);

// The windows the functions measure over; their own time is the call less this.
const WINDOW_US = {
  getCurrentNetwork: 100e3,
  getProcessInfo: 200e3,
  getCurrentProcessInfo: 200e3,
  getCpuInfo: 200e3,
};

// Node's own figures for the same things, as far as it offers them.
const OS_PEERS = {
  getHostInfo: ['os.hostname() + os.uptime()', () => (os.hostname(), os.uptime())],
  getCpuInfo: ['os.cpus()', () => os.cpus()],
  getMemoryInfo: ['os.totalmem() + os.freemem()', () => (os.totalmem(), os.freemem())],
  getNetworkInfo: ['os.networkInterfaces()', () => os.networkInterfaces()],
};

// The cheapest things a library that spawns a child per reading can do: one WMI query through
// wmic (compared with the in-process WMI query of getGpuInfo), and a bare node.exe. Their
// standard streams are ignored: under Wine a child that starts the desktop (wmic does) can
// otherwise hold the bench's descriptors and hang it.
const SPAWNS = {
  wmic: [
    'spawn wmic (one query)',
    () =>
      spawnSync('wmic', ['path', 'Win32_VideoController', 'get', 'Name'], {
        stdio: 'ignore',
        windowsHide: true,
      }),
  ],
  node: [
    'spawn node -e 0',
    () => spawnSync(process.execPath, ['-e', '0'], { stdio: 'ignore', windowsHide: true }),
  ],
};

function subjects(norvane, floor, targetPid) {
  return Object.keys(norvane).map((name) => {
    const pid = name === 'getCurrentProcessInfo' ? process.pid : targetPid;
    const floorName = name === 'getCurrentProcessInfo' ? 'getProcessInfo' : name;
    const takesPid = floorName === 'getProcessInfo';
    if (typeof floor[floorName] !== 'function') {
      throw new Error(`the floor addon has no ${floorName}; rebuild it (npm run build)`);
    }
    const windowUs = WINDOW_US[name] || 0;
    return {
      name,
      call: name === 'getProcessInfo' ? () => norvane.getProcessInfo(pid) : () => norvane[name](),
      floor: takesPid ? () => floor.getProcessInfo(pid) : () => floor[floorName](),
      // The floor with the window waited out between its samples, as the call waits it.
      woken: !windowUs
        ? undefined
        : takesPid
          ? () => floor.getProcessInfo(pid, windowUs)
          : () => floor[floorName](windowUs),
      windowUs,
    };
  });
}

// `rounds` interleaved rounds: each function and its floor side by side (which goes first
// alternates from round to round), each os peer right after its function, and the spawns in the
// first `spawnRounds` rounds only (they cost hundreds of milliseconds each).
function measure(list, rounds, spawnRounds) {
  const samples = new Map(list.map((s) => [s.name, { call: [], floor: [], woken: [], peer: [] }]));
  const spawnSamples = { wmic: [], node: [] };
  for (const s of list) {
    s.call(); // the first call of a kind loads what it needs once per process (COM, DLLs)
    s.floor();
    s.reps = s.windowUs ? 1 : repetitions(s.floor);
    if (OS_PEERS[s.name]) s.peerReps = repetitions(OS_PEERS[s.name][1]);
  }
  for (let round = 0; round < rounds; ++round) {
    for (const s of list) {
      const into = samples.get(s.name);
      if (round % 2 === 0) {
        into.call.push(timed(s.call, s.reps));
        into.floor.push(timed(s.floor, s.reps));
        if (s.woken) into.woken.push(timed(s.woken));
      } else {
        if (s.woken) into.woken.push(timed(s.woken));
        into.floor.push(timed(s.floor, s.reps));
        into.call.push(timed(s.call, s.reps));
      }
      if (OS_PEERS[s.name]) into.peer.push(timed(OS_PEERS[s.name][1], s.peerReps));
    }
    if (round < spawnRounds) {
      for (const [key, [, fn]] of Object.entries(SPAWNS)) spawnSamples[key].push(timed(fn));
    }
  }
  return { samples, spawnSamples };
}

function summarise(list, { samples, spawnSamples }) {
  const spawnNodeUs = report.median(spawnSamples.node);
  const functions = list.map((s) => {
    const { call, floor, woken } = samples.get(s.name);
    const own = call.map((t) => t - s.windowUs);
    const ratios = report.pairedRatios(own, floor);
    const ownUs = report.median(own);
    const wokenOwn = woken.map((t) => t - s.windowUs);
    const extra = s.woken
      ? {
          wokenFloorUs: report.median(wokenOwn),
          wokenRatio: report.median(report.pairedRatios(own, wokenOwn)),
        }
      : {};
    return {
      name: s.name,
      callUs: report.median(call),
      windowUs: s.windowUs,
      ownUs,
      floorUs: report.median(floor),
      ratio: report.median(ratios),
      spread: report.spread(ratios),
      goal: s.windowUs ? report.GOAL_WINDOWED : report.GOAL_PLAIN,
      perSpawnNode: ownUs / spawnNodeUs,
      ...extra,
    };
  });
  const byName = new Map(functions.map((f) => [f.name, f]));
  const peers = [];
  for (const s of list) {
    if (!OS_PEERS[s.name]) continue;
    const { call, peer } = samples.get(s.name);
    const ratios = report.pairedRatios(
      call.map((t) => t - s.windowUs),
      peer,
    );
    peers.push({
      peer: OS_PEERS[s.name][0],
      peerUs: report.median(peer),
      name: s.name,
      windowed: s.windowUs > 0,
      ownUs: byName.get(s.name).ownUs,
      ratio: report.median(ratios),
      spread: report.spread(ratios),
      goal: report.GOAL_PEER,
    });
  }
  const gpu = samples.get('getGpuInfo');
  if (gpu) {
    const ratios = report.pairedRatios(gpu.call, spawnSamples.wmic);
    peers.push({
      peer: SPAWNS.wmic[0],
      peerUs: report.median(spawnSamples.wmic),
      name: 'getGpuInfo',
      windowed: false,
      ownUs: byName.get('getGpuInfo').ownUs,
      ratio: report.median(ratios),
      spread: report.spread(ratios),
    });
  }
  peers.push({
    peer: SPAWNS.node[0],
    peerUs: spawnNodeUs,
    name: 'getMemoryInfo',
    windowed: false,
    ownUs: byName.get('getMemoryInfo').ownUs,
    ratio: byName.get('getMemoryInfo').ownUs / spawnNodeUs,
    spread: NaN,
  });
  return { functions, peers };
}

// getDiskInfo, getProcessInfo and the monitor's sample() and getProcesses() (and their floors)
// with more and more idle processes running; at each level also the monitor's process-list peers.
async function scale(norvane, floor, targetPid, levels, rounds, mon) {
  const subjectsAt = [
    ['getDiskInfo', 'call', () => norvane.getDiskInfo(), 0],
    ['getDiskInfo', 'floor', () => floor.getDiskInfo(), 0],
    ['getProcessInfo', 'call', () => norvane.getProcessInfo(targetPid), WINDOW_US.getProcessInfo],
    ['getProcessInfo', 'floor', () => floor.getProcessInfo(targetPid), 0],
    ...monitorBench.scaleSubjects(mon.context),
  ];
  const medians = subjectsAt.map(() => []);
  const peersAt = [];
  const extra = [];
  try {
    for (const level of levels) {
      if (level > extra.length) {
        const count = level - extra.length;
        extra.push(...(await startIdle(count)));
        // Let the new processes finish starting (under Wine each loads for a while) before
        // measuring, so that their start-up does not land in the rounds.
        await pause(Math.max(1500, 100 * count));
      }
      const at = subjectsAt.map(() => []);
      for (let round = 0; round < rounds; ++round) {
        for (const [i, [, , fn, windowUs, isAsync]] of subjectsAt.entries()) {
          at[i].push((isAsync ? await timedAsync(fn) : timed(fn)) - windowUs);
        }
      }
      at.forEach((xs, i) => medians[i].push(report.median(xs)));
      peersAt.push({
        ...monitorBench.peersAtLevel(mon.context, mon.spawnRounds, mon.processInfoCalls),
        children: await monitorBench.childrenListed(mon.context, [mon.target, ...extra], IDLE_NAME),
      });
    }
  } finally {
    stopIdle(extra);
  }
  // Under Wine each idle program comes with a console host, so the system lists more processes
  // than were started: the cost per listed process is the slope over the listed counts.
  const processes = peersAt.map((p) => p.processes);
  return {
    levels,
    rounds,
    processes,
    functions: subjectsAt.map(([name, kind], i) => ({
      name,
      kind,
      us: medians[i],
      perProcessUs: report.slope(levels, medians[i]),
      perListedProcessUs: report.slope(processes, medians[i]),
      stepPerProcessUs: levels
        .slice(1)
        .map((level, j) => (medians[i][j + 1] - medians[i][j]) / (level - levels[j])),
    })),
    processPeers: monitorBench.peersSummary(levels, peersAt),
  };
}

async function runBench(options = {}) {
  const rounds = options.rounds ?? 21;
  const spawnRounds = Math.min(options.spawnRounds ?? 5, rounds);
  const levels = options.scaleLevels ?? [0, 25, 50];
  const monitorRounds = options.monitorRounds ?? rounds;
  const watchSeconds = options.watchSeconds ?? 10;
  const norvane = require(options.addonPath || addonPath);
  const floor = require(options.floorPath || floorPath);
  const extension = require(options.extensionPath || extensionPath);
  const [target] = await startIdle(1); // getProcessInfo reads another process than the bench
  const context = monitorBench.monitorContext({ extension, norvane, floor });
  try {
    await pause(500);
    // --scale-only: the scale levels alone (the cost per listed process at many processes),
    // without the rounds of every function and the watch loop.
    const scaleOnly = options.scaleOnly === true;
    const list = subjects(norvane, floor, target.pid);
    const summary = scaleOnly ? {} : summarise(list, measure(list, rounds, spawnRounds));
    const monitor = scaleOnly ? undefined : await monitorBench.measureRounds(context, monitorRounds);
    const result = {
      meta: {
        rounds,
        spawnRounds,
        node: process.version,
        cpu: options.cpu,
        date: new Date().toISOString(),
        volumes: norvane.getDiskInfo().disks.length,
        interfaces: norvane.getNetworkInfo().length,
        logicalCpus: os.cpus().length,
      },
      ...summary,
      monitor,
    };
    if (levels.length >= 2) {
      result.scale = await scale(norvane, floor, target.pid, levels, options.scaleRounds ?? 7, {
        context,
        target,
        spawnRounds,
        processInfoCalls: options.processInfoCalls,
      });
    }
    if (monitor && watchSeconds > 0) {
      monitor.watch = await monitorBench.measureWatch(context.api, watchSeconds);
    }
    return result;
  } finally {
    context.close();
    stopIdle([target]);
  }
}

async function main() {
  const { values } = parseArgs({
    options: {
      json: { type: 'boolean', default: false },
      markdown: { type: 'boolean', default: false },
      out: { type: 'string' },
      rounds: { type: 'string' },
      'spawn-rounds': { type: 'string' },
      scale: { type: 'string' },
      'scale-rounds': { type: 'string' },
      'scale-only': { type: 'boolean', default: false },
      'process-info-calls': { type: 'string' },
      'monitor-rounds': { type: 'string' },
      'watch-seconds': { type: 'string' },
      cpu: { type: 'string' },
      addon: { type: 'string' },
    },
  });
  const number = (text) => (text === undefined ? undefined : Number(text));
  const result = await runBench({
    rounds: number(values.rounds ?? process.env.BENCH_ROUNDS),
    spawnRounds: number(values['spawn-rounds']),
    scaleLevels:
      values.scale === undefined
        ? undefined
        : values.scale === 'none'
          ? []
          : values.scale.split(',').map(Number),
    scaleRounds: number(values['scale-rounds']),
    scaleOnly: values['scale-only'],
    processInfoCalls: number(values['process-info-calls']),
    monitorRounds: number(values['monitor-rounds']),
    watchSeconds: number(values['watch-seconds']),
    cpu: number(values.cpu),
    addonPath: values.addon,
  });
  const text = values.json
    ? JSON.stringify(result, null, 2)
    : values.markdown
      ? report.renderMarkdown(result)
      : report.render(result);
  if (values.out) {
    fs.writeFileSync(values.out, text + '\n');
  } else {
    console.log(text);
  }
}

if (require.main === module) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}

module.exports = { runBench };

// The leak suite: every function of the addon called many times, each in a node.exe of its own
// (leak_child.js), sampling that process's memory and handles; beside them, in the same run, the
// bare WMI loop (fixtures/reliability/wmi_loop.exe), whose growth is the platform's WMI provider's
// and is allowed to getGpuInfo on top of the common bound.
//
//   node.exe leak.js [--full] [--json FILE]
//
// prints the table of growth per 1,000 calls from the sample at 10 % of the calls to the end and
// exits with 1 when a function passes a bound. Without --full it runs the short plan of npm test.
//
// Figures (own_figures.h says how each is read under Wine):
// - heap: bytes of the busy blocks of every heap of the process, the memory native code keeps
//   (the addon's, the Windows DLLs' it calls, node's own for handles and references). Bounded.
// - private: private bytes. Printed; not bounded, since it moves in steps of tens of KiB with the
//   JavaScript heap's pages and the heaps' free space whatever the calls keep.
// - handles: the slot a new handle takes, which rises by one for every handle left open.
//   Bounded: no more than a few (HANDLE_ALLOWANCE, below). The handle table's size (coarse) is printed beside it.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { EXPORT_ORDER: FUNCTIONS, fixturesDir, WINE_VERSION } = require('../support.js');

const KB = 1024;
const BOUND_PER_1000 = 64 * KB;
// The heap figure is exact to the byte under Wine 8 only. Wine 10's heap has a low-fragmentation
// front end that takes its blocks in groups (31 blocks of a size, per thread slot) from the heap
// proper, and the heap walk counts each group as one busy block for as long as the front end keeps
// it, used or not: the figure then rises in steps of 4-10 KB as the process's threads and block
// sizes meet new groups, and settles only after thousands of calls (a plain loop of HeapAlloc and
// HeapFree of 16-328 bytes gains 100 KB; 250 calls of getNetworkInfo, nothing of them kept, 16-79
// KB). So the heap is bounded under Wine 8 (the pipeline runs this suite under both Wines) and
// printed under Wine 10; handles are exact under both, and bounded under both.
const HEAP_EXACT = WINE_VERSION === 8;
// Handles are exact, but on busy processors a few are now and then not given back that do not
// grow with the calls: 2 after promises.getCpuInfo in a whole run under Wine 10, while six loops
// of 768 such calls side by side kept a flat handle slot, and 3-7 after workers with getCpuInfo
// and getProcessInfo calls in flight were torn down (tests/wine/package/promises.test.js). That is
// an open fault, not yet explained; a handle left per call gives hundreds here, so it still fails.
const HANDLE_ALLOWANCE = 4;

// The monitor's calls (norvane/monitor over the extension binary): a sample on the monitor's own
// thread (awaited one after the other), a sample on the calling thread, the process snapshot,
// getProcessDetail of this process (each call opens it and its token), the
// service list and the connection tables (not under Wine 8, which takes about 4 ms per TCP row of
// the whole machine to look for owners: a second or more per call).
const MONITOR_CALLS = [
  'monitor.sample',
  'monitor.sampleSync',
  'monitor.getProcesses',
  'monitor.getProcessDetail',
  'monitor.getServices',
  ...(WINE_VERSION === 8 ? [] : ['monitor.getConnections']),
];

// Calls that sleep through a measuring window (200 ms or 100 ms each).
const WINDOWED = new Set(['getCpuInfo', 'getCurrentNetwork', 'getProcessInfo', 'getCurrentProcessInfo']);

// The Promise forms (norvane/promises' binding: the extension's native threads), made 8 at a time
// so that the threads' own start and end are part of what is measured.
// And one of them with a thousand calls in flight at a time, far beyond the few threads the
// extension starts, so that calls waiting for a thread are measured too (NAME@N: N calls in
// flight).
const PROMISE_FUNCTIONS = [...FUNCTIONS.map((name) => `promises.${name}`), 'promises.getHostInfo@1000'];
const PROMISE_IN_FLIGHT = 8;
const bare = (name) => name.replace(/^promises\./, '').replace(/@\d+$/, '');
const inFlightOf = (name) => (name.startsWith('promises.') ? Number((/@(\d+)$/.exec(name) || [])[1] || PROMISE_IN_FLIGHT) : 0);
// 1,000 calls between two samples, so that each round has them all in flight.
const BURST = { calls: 10000, warmup: 1000 };

// The full plan: 10,000 calls (300 for the windowed ones, one after the other), after a warm-up.
// The short plan keeps npm test to about a minute: fewer calls, and the windowed ones made by 8
// worker threads side by side in their process, so that their sleeps overlap. Its bounds are the
// same: the heap figure is exact to the byte, so a short run still shows a leak of a handle or of
// a few hundred bytes per call.
const PLANS = {
  full: {
    calls: (name) => (inFlightOf(name) > 8 ? BURST.calls : WINDOWED.has(bare(name)) ? 300 : 10000),
    warmup: (name) => (inFlightOf(name) > 8 ? BURST.warmup : WINDOWED.has(bare(name)) ? 15 : 500),
    threads: () => 1,
    samples: 20,
    wmiLoop: { warmup: 500, iterations: 10000 },
    timeoutMs: 20 * 60 * 1000,
  },
  short: {
    calls: (name) =>
      inFlightOf(name) > 8
        ? BURST.calls
        : WINDOWED.has(bare(name))
        ? 480
        : { getHostInfo: 2000, getMemoryInfo: 1000, getGpuInfo: 1000, 'monitor.sample': 1000, 'monitor.getServices': 300 }[bare(name)] || 500,
    warmup: (name) => (inFlightOf(name) > 8 ? BURST.warmup : WINDOWED.has(bare(name)) ? 16 : 100),
    threads: (name) => (WINDOWED.has(name) ? 8 : 1),
    samples: 10,
    wmiLoop: { warmup: 200, iterations: 1000 },
    timeoutMs: 4 * 60 * 1000,
  },
};

// Runs a program to its end, its standard streams ignored (a Wine child must not inherit
// node.exe's redirected descriptors); rejects on a non-zero exit or after the time limit.
function run(file, args, timeoutMs, errorPath) {
  return new Promise((resolve, reject) => {
    // Standard error to a file (node.exe cannot write to a pipe), for the failure message.
    const fd = fs.openSync(errorPath, 'w');
    const child = spawn(file, args, { stdio: ['ignore', 'ignore', fd], windowsHide: true });
    fs.closeSync(fd);
    const stderr = () => {
      try {
        return fs.readFileSync(errorPath, 'utf8').slice(-2000);
      } catch {
        return '';
      }
    };
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`${path.basename(file)} ${args.join(' ')}: no end after ${timeoutMs} ms; stderr:\n${stderr()}`));
    }, timeoutMs);
    child.once('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      if (code === 0) resolve();
      else reject(new Error(`${path.basename(file)} ${args.join(' ')}: exit ${code ?? signal}; stderr:\n${stderr()}`));
    });
  });
}

// Growth of each figure per 1,000 calls, from the first sample at or past 10 % of the calls to
// the last one. Memory figures as the least-squares slope over those samples, so that a few
// kilobytes that worker threads hold at one sample and not at the next do not decide the figure;
// handles as the plain difference, since the handle slot is exact, taking the lower of the last
// two samples so that a handle some thread of the process holds for a moment at the very last one
// is not counted.
function growth(samples) {
  const total = samples[samples.length - 1].calls;
  const span = samples.filter((s) => s.calls >= total / 10);
  const first = span[0];
  const last = span[span.length - 1];
  const slope = (key) => {
    const meanX = span.reduce((a, s) => a + s.calls, 0) / span.length;
    const meanY = span.reduce((a, s) => a + s[key], 0) / span.length;
    let num = 0;
    let den = 0;
    for (const s of span) {
      num += (s.calls - meanX) * (s[key] - meanY);
      den += (s.calls - meanX) ** 2;
    }
    return (num / den) * 1000;
  };
  return {
    calls: total,
    heap: slope('heapBusy'),
    private: slope('privateBytes'),
    handles: Math.min(...span.slice(-2).map((s) => s.handleSlot)) - first.handleSlot,
    handleTable: [first.handleTable, last.handleTable],
    start: first,
    end: last,
  };
}

async function measureFunction(name, plan, dir) {
  const output = path.join(dir, `${name}.json`);
  const childPlan = {
    name,
    warmup: plan.warmup(name),
    calls: plan.calls(name),
    samples: plan.samples,
    threads: plan.threads(name),
    inFlight: inFlightOf(name),
  };
  const script = path.join(__dirname, 'leak_child.js');
  await run(process.execPath, ['--expose-gc', script, JSON.stringify(childPlan), output], plan.timeoutMs, `${output}.err`);
  const { samples } = JSON.parse(fs.readFileSync(output, 'utf8'));
  return { name, threads: childPlan.threads, ...growth(samples) };
}

// The bare WMI loop, as its lines give it: the same figures as a function's.
async function measureWmiLoop(plan, dir) {
  const output = path.join(dir, 'wmi_loop.txt');
  const exe = path.join(fixturesDir, 'reliability', 'wmi_loop.exe');
  const { warmup, iterations } = plan.wmiLoop;
  await run(exe, [output, String(warmup), String(iterations), String(plan.samples)], plan.timeoutMs, `${output}.err`);
  const lines = fs.readFileSync(output, 'utf8').split(/\r?\n/).filter(Boolean);
  const samples = lines
    .filter((l) => l.startsWith('sample '))
    .map((l) => {
      const [calls, privateBytes, heapBusy, handleSlot, handleTable] = l.split(' ').slice(1).map(Number);
      return { calls, privateBytes, heapBusy, handleSlot, handleTable };
    });
  const rows = Number((lines.find((l) => l.startsWith('rows ')) || 'rows 0').split(' ')[1]);
  return { name: 'bare WMI loop', threads: 1, rows, ...growth(samples) };
}

// The verdict of one function's figures: the reasons it fails, none when it passes.
function verdict(result, wmiBaseline) {
  const allowance = bare(result.name) === 'getGpuInfo' ? Math.max(0, wmiBaseline) : 0;
  const bound = BOUND_PER_1000 + allowance;
  const reasons = [];
  if (HEAP_EXACT && !(result.heap <= bound)) {
    reasons.push(`heap grows ${(result.heap / KB).toFixed(1)} KB per 1,000 calls (bound ${(bound / KB).toFixed(1)} KB)`);
  }
  if (!(result.handles <= HANDLE_ALLOWANCE)) {
    reasons.push(`${result.handles} handles more at the end`);
  }
  return { bound, reasons };
}

// Measures every function in `names` (and the bare WMI loop) at once, one process each.
async function measure({ full = false, names = [...FUNCTIONS, ...MONITOR_CALLS, ...PROMISE_FUNCTIONS] } = {}) {
  const plan = full ? PLANS.full : PLANS.short;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-leak-'));
  try {
    // Every child waited for, so that a failing one is reported as itself and not as the folder
    // the others still have files open in.
    const settled = await Promise.allSettled([
      measureWmiLoop(plan, dir),
      ...names.map((name) => measureFunction(name, plan, dir)),
    ]);
    const failed = settled.find((r) => r.status === 'rejected');
    if (failed) throw failed.reason;
    const [wmi, ...functions] = settled.map((r) => r.value);
    for (const f of functions) Object.assign(f, verdict(f, wmi.heap));
    return { plan: full ? 'full' : 'short', wmi, functions };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function table({ wmi, functions }) {
  const kb = (bytes) => (bytes / KB).toFixed(2).padStart(9);
  const lines = [
    'growth per 1,000 calls, from 10 % of the calls to the end (KB = 1,024 bytes)',
    `${'function'.padEnd(30)} ${'calls'.padStart(6)} thr ${'heap KB'.padStart(9)} ${'bound'.padStart(9)} ` +
      `${'private KB'.padStart(10)} handles  table     verdict`,
  ];
  for (const r of [...functions, wmi]) {
    const isLoop = r === wmi;
    lines.push(
      `${r.name.padEnd(30)} ${String(r.calls).padStart(6)} ${String(r.threads).padStart(3)} ${kb(r.heap)} ` +
        `${isLoop ? ''.padStart(9) : kb(r.bound)} ${kb(r.private).padStart(10)} ${String(r.handles).padStart(7)}  ` +
        `${(r.handleTable.join('->')).padEnd(9)} ${isLoop ? `baseline (rows ${r.rows})` : r.reasons.length ? 'FAIL: ' + r.reasons.join('; ') : 'ok'}`,
    );
  }
  lines.push(
    `bare WMI loop: ${(wmi.heap / 1000).toFixed(1)} B of heap and ${(wmi.private / 1000).toFixed(1)} B private per iteration`,
    'heap: bytes in use in the process heaps (bounded); private: private bytes, which move with the ' +
      'JavaScript heap\'s pages (not bounded); handles: handles left open; table: handle table size',
  );
  return lines.join('\n');
}

module.exports = { FUNCTIONS, MONITOR_CALLS, PROMISE_FUNCTIONS, WINDOWED, BOUND_PER_1000, HEAP_EXACT, measure, measureFunction, verdict, table, PLANS };

if (require.main === module) {
  const { parseArgs } = require('node:util');
  const { values } = parseArgs({ options: { full: { type: 'boolean' }, json: { type: 'string' } } });
  measure({ full: values.full }).then(
    (result) => {
      console.log(table(result));
      if (values.json) fs.writeFileSync(values.json, JSON.stringify(result, null, 2));
      process.exitCode = result.functions.some((f) => f.reasons.length) ? 1 : 0;
    },
    (e) => {
      console.error(e);
      process.exitCode = 2;
    },
  );
}

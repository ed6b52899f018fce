// Costs of the Promise API, three ways side by side in one run, their rounds interleaved:
//   native  norvane/promises: each call on a native thread of the extension, settled through a
//           thread-safe function (what the package ships);
//   pool    the worker-thread pool it replaced (bench/worker_pool/, kept only here);
//   sync    the synchronous call, the reference.
// Figures, each next to the goal it is meant to reach:
//   1. the event loop's largest delay (perf_hooks.monitorEventLoopDelay) during one getCpuInfo;
//   2. what a cheap call (getMemoryInfo) costs beyond the synchronous one (medians);
//   3. a cheap call made while four windowed calls are in flight, next to its synchronous time;
//   4. Promise.all of nine over the slowest single synchronous call: warm (medians) and as the
//      first thing a fresh process does (a node.exe per sample);
//   5. a small fs.promises.readFile and an fs.promises.stat loop while Promise.all of nine runs,
//      next to the same on an idle program (libuv's thread pool must stay free);
//   6. the resident memory a fresh process adds with its first call and after 1,000 calls (its
//      collectors used once synchronously before, so that their own DLLs are not counted), and
//      the first single call's time there; and with the first Promise.all, collectors cold.
// Run with: npm run bench:promises   (under Wine on Linux; `node bench/promises.js` on Windows)
//   BENCH_ROUNDS (default 15) and BENCH_FRESH (fresh processes per form, default 3)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { monitorEventLoopDelay } = require('node:perf_hooks');

const PACKAGE = path.join(__dirname, '..', 'npm', 'norvane');
const FORMS = {
  native: () => require(path.join(PACKAGE, 'promises.js')),
  pool: () => require(path.join(__dirname, 'worker_pool', 'promises.js')),
};
const ROUNDS = Number(process.env.BENCH_ROUNDS || 15);
const FRESH = Number(process.env.BENCH_FRESH || 3);
const NAMES = require(path.join(PACKAGE, 'binary.js')).FUNCTION_NAMES;
const WINDOWED = ['getCpuInfo', 'getCurrentProcessInfo', 'getCurrentNetwork', 'getProcessInfo'];
// The calls of the 1,000-call run: every function that does not sleep through a window.
const QUICK = ['getHostInfo', 'getNetworkInfo', 'getMemoryInfo', 'getDiskInfo', 'getGpuInfo'];

const now = () => Number(process.hrtime.bigint()) / 1e6; // ms
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const argsOf = (name) => (name === 'getProcessInfo' ? [process.pid] : []);
const fixed = (x, d = 2) => (Number.isFinite(x) ? x.toFixed(d) : String(x));
const rssMb = () => process.memoryUsage().rss / 2 ** 20;

// Promise.all of the nine through one Promise API.
const all = (api) => Promise.all(NAMES.map((n) => api[n](...argsOf(n))));

async function maxDelayDuring(run) {
  const h = monitorEventLoopDelay({ resolution: 1 });
  h.enable();
  // Let the monitor's timer start before the call, so that a blocked loop shows in full.
  await sleep(20);
  await run();
  await sleep(20);
  h.disable();
  return h.max / 1e6;
}

async function latency(run) {
  const t = now();
  await run();
  return now() - t;
}

// fs.promises.stat calls one after the other for `ms`: the median time of one.
async function statLoop(ms) {
  const times = [];
  const end = now() + ms;
  while (now() < end) times.push(await latency(() => fs.promises.stat(__filename)));
  return median(times);
}

// --- a fresh process: what one form costs when it is the first thing the process does ----------

async function child(mode, form, output) {
  const sync = require(PACKAGE);
  let result;
  if (mode === 'all') {
    const rss0 = rssMb();
    const api = FORMS[form]();
    const first = await latency(() => all(api));
    const rssFirst = rssMb() - rss0;
    // The slowest single synchronous call of this process, the ratio's denominator.
    const slowestSync = Math.max(...NAMES.map((n) => {
      const t = now();
      sync[n](...argsOf(n));
      return now() - t;
    }));
    result = { first, slowestSync, rssFirst };
  } else {
    // The collectors' own first use (the DLLs of PDH, WMI, IP Helper) before the baseline, so
    // that the figures are the machinery's.
    for (const n of NAMES) sync[n](...argsOf(n));
    const rss0 = rssMb();
    const api = FORMS[form]();
    const firstCall = await latency(() => api.getMemoryInfo());
    const rssFirst = rssMb() - rss0;
    for (let done = 0; done < 1000; done += 10) {
      await Promise.all(Array.from({ length: 10 }, (_, i) => api[QUICK[(done + i) % QUICK.length]]()));
    }
    result = { firstCall, rssFirst, rss1000: rssMb() - rss0 };
  }
  fs.writeFileSync(output, JSON.stringify(result));
  // The pool's workers would keep the process up for their idle time; neither form is waited for.
  process.exit(0);
}

function fresh(mode, form) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-bench-'));
  const output = path.join(dir, 'out.json');
  try {
    const r = spawnSync(process.execPath, [__filename, '--child', mode, form, output], {
      stdio: 'ignore',
      windowsHide: true,
      timeout: 120000,
    });
    if (r.status !== 0 || !fs.existsSync(output)) throw new Error(`${mode} ${form}: child ended with ${r.status ?? r.signal}`);
    return JSON.parse(fs.readFileSync(output, 'utf8'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- the main run ------------------------------------------------------------------------------

// Windows has none (os.loadavg() gives zeros); under Wine the Linux host's is on drive Z:.
function loadAverage() {
  try {
    return fs.readFileSync(process.platform === 'win32' ? 'Z:\\proc\\loadavg' : '/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  } catch {
    return 'not known';
  }
}

async function main() {
  const sync = require(PACKAGE);
  const apis = { native: FORMS.native(), pool: FORMS.pool() };
  const forms = ['native', 'pool'];

  // Fresh processes first, while this one is still quiet, alternating the forms.
  const firsts = { native: [], pool: [] };
  const calls = { native: [], pool: [] };
  for (let i = 0; i < FRESH; i++) {
    for (const form of forms) {
      firsts[form].push(fresh('all', form));
      calls[form].push(fresh('calls', form));
    }
  }
  // Both forms warm before their figures are taken.
  for (const form of forms) await all(apis[form]);

  const delay = { native: [], pool: [], sync: [], idle: [] };
  const cheap = { native: [], pool: [], sync: [] };
  const behind = { native: [], pool: [], sync: [] };
  const allNine = { native: [], pool: [] };
  const slowest = [];
  const reads = { native: [], pool: [], idle: [] };
  const stats = { native: [], pool: [], idle: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const form of forms) delay[form].push(await maxDelayDuring(() => apis[form].getCpuInfo()));
    delay.sync.push(await maxDelayDuring(async () => sync.getCpuInfo()));
    delay.idle.push(await maxDelayDuring(() => sleep(200)));

    for (let i = 0; i < 10; i++) {
      cheap.sync.push(await latency(async () => sync.getMemoryInfo()));
      for (const form of forms) cheap[form].push(await latency(() => apis[form].getMemoryInfo()));
    }

    for (const form of forms) {
      const windowed = WINDOWED.map((n) => apis[form][n](...argsOf(n)));
      await sleep(10);
      behind[form].push(await latency(() => apis[form].getMemoryInfo()));
      await Promise.all(windowed);
    }
    behind.sync.push(await latency(async () => sync.getMemoryInfo()));

    slowest.push(Math.max(...NAMES.map((n) => {
      const t = now();
      sync[n](...argsOf(n));
      return now() - t;
    })));
    for (const form of forms) allNine[form].push(await latency(() => all(apis[form])));

    for (const form of forms) {
      let running = all(apis[form]);
      await sleep(5);
      reads[form].push(await latency(() => fs.promises.readFile(__filename)));
      await running;
      running = all(apis[form]);
      await sleep(5);
      stats[form].push(await statLoop(150));
      await running;
    }
    reads.idle.push(await latency(() => fs.promises.readFile(__filename)));
    stats.idle.push(await statLoop(150));
  }

  const col = (xs) => fixed(median(xs)).padStart(9);
  const row = (label, values, goal = '') => console.log(`${label.padEnd(52)}${values.join('')}  ${goal}`);
  console.log(`Promise API, ${ROUNDS} interleaved rounds, ${FRESH} fresh processes per form; ` +
    `${os.cpus().length} processors, load average ${loadAverage()}`);
  console.log('milliseconds (medians) unless marked; MB = 2^20 bytes');
  row('', ['native', 'pool', 'sync'].map((h) => h.padStart(9)), 'goal (native)');
  row('event loop max delay during getCpuInfo', [col(delay.native), col(delay.pool), col(delay.sync)],
    `<= 10 ms (idle 200 ms wait: ${fixed(median(delay.idle))})`);
  row('  largest of the rounds', [Math.max(...delay.native), Math.max(...delay.pool), Math.max(...delay.sync)].map((x) => fixed(x).padStart(9)));
  const overhead = (form) => median(cheap[form]) - median(cheap.sync);
  row('getMemoryInfo', [col(cheap.native), col(cheap.pool), col(cheap.sync)]);
  row('  overhead beyond the synchronous call', [fixed(overhead('native'), 3).padStart(9), fixed(overhead('pool'), 3).padStart(9), ''.padStart(9)], '<= 0.3 ms');
  row('getMemoryInfo with four windowed calls in flight', [col(behind.native), col(behind.pool), col(behind.sync)], '<= 2x sync');
  row('  over the synchronous time (x)', [fixed(median(behind.native) / median(behind.sync)).padStart(9), fixed(median(behind.pool) / median(behind.sync)).padStart(9), ''.padStart(9)]);
  row('Promise.all of nine, warm', [col(allNine.native), col(allNine.pool), col(slowest)], '(sync: slowest single call)');
  row('  over the slowest single synchronous call (x)', [fixed(median(allNine.native) / median(slowest)).padStart(9), fixed(median(allNine.pool) / median(slowest)).padStart(9), ''.padStart(9)], '<= 1.1x');
  const firstOf = (form, key) => firsts[form].map((f) => f[key]);
  row('first Promise.all of nine in a fresh process', [col(firstOf('native', 'first')), col(firstOf('pool', 'first')), col(firstOf('native', 'slowestSync'))]);
  row('  over that process\'s slowest synchronous call (x)', forms.map((f) => fixed(median(firsts[f].map((x) => x.first / x.slowestSync))).padStart(9)).concat([''.padStart(9)]), '<= 1.15x');
  row('first single call (getMemoryInfo) in a fresh process', [col(calls.native.map((c) => c.firstCall)), col(calls.pool.map((c) => c.firstCall)), ''.padStart(9)]);
  row('readFile during Promise.all of nine', [col(reads.native), col(reads.pool), col(reads.idle)], 'no slower than idle (sync column: idle)');
  row('fs.stat during Promise.all of nine', [col(stats.native), col(stats.pool), col(stats.idle)], 'no slower than idle (sync column: idle)');
  row('RSS added by the first Promise.all, collectors cold', [col(firstOf('native', 'rssFirst')), col(firstOf('pool', 'rssFirst')), ''.padStart(9)], '<= 5 MB');
  row('RSS added by the first call (MB), collectors warm', [col(calls.native.map((c) => c.rssFirst)), col(calls.pool.map((c) => c.rssFirst)), ''.padStart(9)], '<= 5 MB');
  row('RSS added after 1,000 calls (MB), collectors warm', [col(calls.native.map((c) => c.rss1000)), col(calls.pool.map((c) => c.rss1000)), ''.padStart(9)], '<= 5 MB');
  process.exit(0); // the pool's idle workers would hold the process for nothing
}

if (process.argv[2] === '--child') {
  child(process.argv[3], process.argv[4], process.argv[5]).catch((e) => {
    console.error(e);
    process.exit(1);
  });
} else {
  main().catch((e) => {
    console.error(e);
    process.exitCode = 1;
  });
}

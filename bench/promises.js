// Costs of the Promise API, four ways side by side in one run, their rounds interleaved:
//   native  norvane/promises: each call on a few native threads of the extension, a windowed
//           call's window waited on the module's timer, settled through one thread-safe
//           function (what the package ships);
//   thread  the native threads as they were before: a thread per call in flight, sleeping
//           through its window (bench/thread_per_call/, a bench-only addon, kept only here);
//   pool    the worker-thread pool before them (bench/worker_pool/, kept only here);
//   sync    the synchronous call, the reference.
// Figures, each next to the goal it is meant to reach:
//   1. the event loop's largest delay (perf_hooks.monitorEventLoopDelay) during one getCpuInfo;
//   2. what a cheap call (getMemoryInfo) costs beyond the synchronous one (medians);
//   3. a cheap call made while four windowed calls are in flight, next to its synchronous time;
//   4. Promise.all of nine over the slowest single synchronous call: warm (medians) and as the
//      first thing a fresh process does (a node.exe per sample);
//   5. a small fs.promises.readFile (once, and in a loop), an fs.promises.stat loop and a short
//      crypto.pbkdf2 (libuv's thread pool and the processor only, no system call) while
//      Promise.all of nine runs, next to the same on an idle program (libuv's thread pool must
//      stay free);
//   6. fresh processes: loading each form and its first call, cold; the resident memory added by
//      the first Promise.all of nine, cold, and by the first call and 1,000 calls (one at a time,
//      and 10 in flight) with the collectors used once synchronously before, so that their own
//      DLLs are not counted; every memory figure also beyond the synchronous calls' own (their
//      records' garbage), and what one more bare thread costs here (bench_thread_rss.exe);
//   7. fresh processes, the collectors used once synchronously before and the form loaded: the
//      resident memory added by the first Promise.all of nine, and 1,000 getCpuInfo calls in flight at once (the time
//      until all have settled, next to two windows and the readings of 1,000 calls, and the
//      resident memory added).
// Run with: npm run bench:promises   (under Wine on Linux; `node bench/promises.js` on Windows)
//   BENCH_ROUNDS (default 15) and BENCH_FRESH (fresh processes per form, default 3)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { pbkdf2 } = require('node:crypto');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { threadRssPath, threadPerCallPath } = require('./paths.js');

const PACKAGE = path.join(__dirname, '..', 'npm', 'norvane');
const FORMS = {
  native: () => require(path.join(PACKAGE, 'promises.js')),
  pool: () => require(path.join(__dirname, 'worker_pool', 'promises.js')),
  thread: () => require(path.join(PACKAGE, 'promises.js')).createPromiseApi(require(threadPerCallPath).promises),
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

// Calls one after the other for `ms`: the median time of one.
async function fsLoop(ms, call) {
  const times = [];
  const end = now() + ms;
  while (now() < end) times.push(await latency(call));
  return median(times);
}
const statLoop = (ms) => fsLoop(ms, () => fs.promises.stat(__filename));
const readLoop = (ms) => fsLoop(ms, () => fs.promises.readFile(__filename));
// About a millisecond of hashing on one of libuv's threads.
const hash = () => new Promise((resolve, reject) => pbkdf2('norvane', 'salt', 2000, 32, 'sha256', (e, key) => (e ? reject(e) : resolve(key))));
const hashLoop = (ms) => fsLoop(ms, hash);

// The working set one more thread adds, in KB, from a program of none of norvane's code.
function threadRssKb() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-bench-'));
  try {
    const output = path.join(dir, 'out.txt');
    const r = spawnSync(threadRssPath, [output, '40'], { stdio: 'ignore', windowsHide: true, timeout: 60000 });
    return r.status === 0 ? Number(fs.readFileSync(output, 'utf8')) : NaN;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- a fresh process: what one form costs when it is the first thing the process does ----------

// A form's API in a fresh process; 'sync' wraps the synchronous calls in Promises, the baseline
// every memory figure is read against (the records' garbage, the JavaScript heap's growth).
function apiOf(form) {
  if (form !== 'sync') return FORMS[form]();
  const sync = require(PACKAGE);
  return Object.fromEntries(NAMES.map((n) => [n, async (...args) => sync[n](...args)]));
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function child(mode, form, inFlight, output) {
  let result;
  if (mode === 'cold') {
    // Nothing before: loading the form's binary, its first call and the collector's own first use.
    const rss0 = rssMb();
    const t0 = now();
    const api = form === 'sync' ? require(PACKAGE) : FORMS[form]();
    const load = now() - t0;
    const t1 = now();
    await api.getMemoryInfo();
    result = { load, firstCall: now() - t1, total: now() - t0, rss: rssMb() - rss0 };
  } else if (mode === 'all') {
    const sync = require(PACKAGE);
    const rss0 = rssMb();
    const api = apiOf(form);
    const first = await latency(() => all(api));
    const rssFirst = rssMb() - rss0;
    // The slowest single synchronous call of this process, the ratio's denominator.
    const slowestSync = Math.max(...NAMES.map((n) => {
      const t = now();
      sync[n](...argsOf(n));
      return now() - t;
    }));
    result = { first, slowestSync, rssFirst };
  } else if (mode === 'nine' || mode === 'windowed') {
    // After the synchronous calls, so that the collectors' own DLLs and first use are not counted.
    const sync = require(PACKAGE);
    for (const n of NAMES) sync[n](...argsOf(n));
    const syncCpu = [];
    for (let i = 0; i < 3; i++) syncCpu.push(await latency(async () => sync.getCpuInfo()));
    // The form's binary loaded before the baseline too (the bench-only one is not stripped).
    const api = apiOf(form);
    const rss0 = rssMb();
    if (mode === 'nine') {
      await all(api);
      result = { rss: rssMb() - rss0 };
    } else {
      const settle = await latency(() => Promise.all(Array.from({ length: 1000 }, () => api.getCpuInfo())));
      // The readings of one call: its synchronous time beyond the 200 ms it sleeps.
      result = { settle, rss: rssMb() - rss0, readings: median(syncCpu) - 200 };
    }
  } else {
    // The collectors' own first use (the DLLs of PDH, WMI, IP Helper) before the baseline, so
    // that the figures are the machinery's.
    const sync = require(PACKAGE);
    for (const n of NAMES) sync[n](...argsOf(n));
    const rss0 = rssMb();
    const api = apiOf(form);
    const firstCall = await latency(() => api.getMemoryInfo());
    const rssFirst = rssMb() - rss0;
    for (let done = 0; done < 1000; done += inFlight) {
      await Promise.all(Array.from({ length: inFlight }, (_, i) => api[QUICK[(done + i) % QUICK.length]]()));
    }
    const rss1000 = rssMb() - rss0;
    // The native threads end after 10 s without a call: what stays once they have.
    let rssIdle;
    if (form !== 'pool' && form !== 'sync' && process.env.BENCH_IDLE !== '0') {
      await pause(11000);
      rssIdle = rssMb() - rss0;
    }
    result = { firstCall, rssFirst, rss1000, rssIdle };
  }
  fs.writeFileSync(output, JSON.stringify(result));
  // The pool's workers would keep the process up for their idle time; neither form is waited for.
  process.exit(0);
}

function fresh(mode, form, inFlight = 0) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-bench-'));
  const output = path.join(dir, 'out.json');
  try {
    const r = spawnSync(process.execPath, [__filename, '--child', mode, form, String(inFlight), output], {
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
  const loadStart = loadAverage();
  const sync = require(PACKAGE);
  const apis = { native: FORMS.native(), thread: FORMS.thread(), pool: FORMS.pool() };
  const forms = ['native', 'thread', 'pool'];

  const threadKb = threadRssKb();
  // Fresh processes first, while this one is still quiet, alternating the forms.
  const three = [...forms, 'sync'];
  const each = () => Object.fromEntries(three.map((form) => [form, []]));
  const colds = each();
  const firsts = each();
  const calls = each(); // 10 calls in flight at a time
  const serial = each(); // one call at a time
  const nines = each(); // first Promise.all of nine after the synchronous calls
  const windowed = each(); // 1,000 getCpuInfo in flight
  for (let i = 0; i < FRESH; i++) {
    for (const form of three) {
      colds[form].push(fresh('cold', form));
      firsts[form].push(fresh('all', form));
      calls[form].push(fresh('calls', form, 10));
      serial[form].push(fresh('calls', form, 1));
      nines[form].push(fresh('nine', form));
      // Not the pool (four workers: 50 s) nor the synchronous calls (200 s).
      if (form === 'native' || form === 'thread') windowed[form].push(fresh('windowed', form));
    }
  }
  // Both forms warm before their figures are taken.
  for (const form of forms) await all(apis[form]);

  const delay = { native: [], thread: [], pool: [], sync: [], idle: [] };
  const cheap = { native: [], thread: [], pool: [], sync: [] };
  const behind = { native: [], thread: [], pool: [], sync: [] };
  const allNine = { native: [], thread: [], pool: [] };
  const slowest = [];
  const reads = { native: [], thread: [], pool: [], idle: [] };
  const readLoops = { native: [], thread: [], pool: [], idle: [] };
  const stats = { native: [], thread: [], pool: [], idle: [] };
  const hashes = { native: [], thread: [], pool: [], idle: [] };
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
      readLoops[form].push(await readLoop(150));
      await running;
      running = all(apis[form]);
      await sleep(5);
      stats[form].push(await statLoop(150));
      await running;
      running = all(apis[form]);
      await sleep(5);
      hashes[form].push(await hashLoop(150));
      await running;
    }
    reads.idle.push(await latency(() => fs.promises.readFile(__filename)));
    readLoops.idle.push(await readLoop(150));
    stats.idle.push(await statLoop(150));
    hashes.idle.push(await hashLoop(150));
  }

  const col = (xs) => fixed(median(xs)).padStart(9);
  const num = (x, d = 2) => fixed(x, d).padStart(9);
  const blank = ''.padStart(9);
  const row = (label, values, goal = '') => console.log(`${label.padEnd(58)}${values.join('')}  ${goal}`);
  const by = (table, key, forms3 = three) => forms3.map((form) => col(table[form].map((r) => r[key])));
  // One figure per form, then the column of the synchronous calls (or of what stands for them).
  const per = (table, last) => forms.map((form) => col(table[form])).concat([last === undefined ? blank : col(last)]);
  const cpu = os.cpus();
  console.log(`Promise API, ${ROUNDS} interleaved rounds, ${FRESH} fresh processes per form and figure`);
  console.log(`node ${process.version} ${process.platform}-${process.arch}, ${cpu.length} x ` +
    `${cpu[0] ? cpu[0].model.trim() : 'unknown processor'}, ${(os.totalmem() / 2 ** 30).toFixed(1)} GB; ` +
    `load average ${loadStart} at the start, ${loadAverage()} at the end`);
  console.log('milliseconds (medians) unless marked; MB = 2^20 bytes; native = norvane/promises, ' +
    'thread = a thread per call (before), pool = the worker pool (before that)');
  row('', three.map((h) => h.padStart(9)), 'goal (native)');
  const overhead = (form) => median(cheap[form]) - median(cheap.sync);
  row('getMemoryInfo', per(cheap, cheap.sync));
  row('  overhead beyond the synchronous call', forms.map((f) => num(overhead(f), 3)).concat([blank]), '<= 0.2 ms');
  const nineBeyond = (form) => median(nines[form].map((r) => r.rss)) - median(nines.sync.map((r) => r.rss));
  row('RSS added (MB): first Promise.all of nine, after sync calls', by(nines, 'rss'));
  row('  beyond the synchronous calls', forms.map((f) => num(nineBeyond(f))).concat([blank]), '<= 3 MB');
  // The readings of 1,000 calls, one after the other: what no number of threads makes shorter
  // under Wine, whose server answers one request at a time.
  const readings = median([...windowed.native, ...windowed.thread].map((r) => r.readings));
  const both = ['native', 'thread'];
  row('1,000 getCpuInfo in flight: time until all settled', by(windowed, 'settle', both).concat([blank, blank]),
    `<= 2 windows + readings = ${fixed(400 + 1000 * readings, 0)} ms (readings ${fixed(readings, 3)} ms a call)`);
  row('  RSS added (MB), records included', by(windowed, 'rss', both).concat([blank, blank]), '<= 3 MB');
  row('event loop max delay during getCpuInfo', per(delay, delay.sync), `<= 10 ms (idle 200 ms wait: ${fixed(median(delay.idle))})`);
  row('  largest of the rounds', forms.concat(['sync']).map((f) => num(Math.max(...delay[f]))));
  row('getMemoryInfo with four windowed calls in flight', per(behind, behind.sync), '<= 2x sync');
  row('  over the synchronous time (x)', forms.map((f) => num(median(behind[f]) / median(behind.sync))).concat([blank]));
  row('Promise.all of nine, warm', per(allNine, slowest), '(sync: slowest single call)');
  row('  over the slowest single synchronous call (x)', forms.map((f) => num(median(allNine[f]) / median(slowest))).concat([blank]), '<= 1.1x');
  row('first Promise.all of nine in a fresh process', [...by(firsts, 'first', forms), col(firsts.native.map((f) => f.slowestSync))], '(sync: slowest single call)');
  row('  over that process\'s slowest synchronous call (x)', forms.map((f) => num(median(firsts[f].map((x) => x.first / x.slowestSync)))).concat([blank]), '<= 1.15x');
  row('fresh process, cold: loading the form', by(colds, 'load'), '(sync: the package entry)');
  row('  then its first call (getMemoryInfo)', by(colds, 'firstCall'), '(sync: the same call)');
  row('  both together', by(colds, 'total'));
  row('first call (getMemoryInfo), form loaded, collectors warm', by(calls, 'firstCall'));
  row('readFile started 5 ms into Promise.all of nine', per(reads, reads.idle), 'no slower than idle (sync column: idle)');
  row('readFile loop during Promise.all of nine (median)', per(readLoops, readLoops.idle), 'no slower than idle (sync column: idle)');
  row('fs.stat loop during Promise.all of nine (median)', per(stats, stats.idle), 'no slower than idle (sync column: idle)');
  row('crypto.pbkdf2 loop during Promise.all of nine (median)', per(hashes, hashes.idle), 'no slower than idle (sync column: idle)');
  const added = (table, key) => forms.map((form) => col(table[form].map((r) => r[key]))).concat(col(table.sync.map((r) => r[key])));
  const beyond = (table, key) => forms.map((form) => num(median(table[form].map((r) => r[key])) - median(table.sync.map((r) => r[key])))).concat([blank]);
  row('RSS added (MB): loading the form and its first call, cold', by(colds, 'rss'));
  row('RSS added (MB): first Promise.all of nine, cold', added(firsts, 'rssFirst'));
  row('  beyond the synchronous calls', beyond(firsts, 'rssFirst'), '<= 5 MB');
  row('RSS added (MB): first call, collectors warm', added(calls, 'rssFirst'));
  row('  beyond the synchronous call', beyond(calls, 'rssFirst'), '<= 5 MB');
  row('RSS added (MB): 1,000 calls one at a time', added(serial, 'rss1000'));
  row('  beyond the synchronous calls', beyond(serial, 'rss1000'), '<= 5 MB');
  row('RSS added (MB): 1,000 calls, 10 in flight', added(calls, 'rss1000'));
  row('  beyond the synchronous calls', beyond(calls, 'rss1000'), '<= 5 MB');
  row('  11 s later, the threads ended', forms.map((f) => (f === 'pool' ? blank : col(calls[f].map((r) => r.rssIdle)))).concat([blank]));
  row('RSS of one more bare thread (KB), none of norvane\'s code', [num(threadKb, 0), blank, blank, blank]);
  process.exit(0); // the pool's idle workers would hold the process for nothing
}

if (process.argv[2] === '--child') {
  child(process.argv[3], process.argv[4], Number(process.argv[5]), process.argv[6]).catch((e) => {
    console.error(e);
    process.exit(1);
  });
} else {
  main().catch((e) => {
    console.error(e);
    process.exitCode = 1;
  });
}

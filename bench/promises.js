// Costs of the Promise API next to the synchronous calls, the figures it is meant to reach:
//   1. the event loop's largest delay (perf_hooks.monitorEventLoopDelay) while `await getCpuInfo()`
//      runs, next to the synchronous call's;
//   2. what the Promise form of getMemoryInfo costs beyond the synchronous call (medians of
//      interleaved rounds);
//   3. Promise.all of all nine next to the slowest single Promise call (medians), and the first
//      Promise.all of a fresh process, which starts the machinery;
//   4. what the machinery costs the rest of the program: the resident memory it added by the end,
//      and how long a small fs.promises.readFile (libuv's thread pool) takes while Promise.all of
//      all nine runs, next to the same read on an idle program.
// Run with: npm run bench:promises   (under Wine on Linux; `node bench/promises.js` on Windows)
//   node bench/promises.js [SYNC_MODULE PROMISE_MODULE]   to measure another implementation
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { monitorEventLoopDelay } = require('node:perf_hooks');

const PACKAGE = path.join(__dirname, '..', 'npm', 'norvane');
const norvane = require(process.argv[2] || PACKAGE);
const promises = require(process.argv[3] || path.join(PACKAGE, 'promises.js'));
const ROUNDS = Number(process.env.BENCH_ROUNDS || 15);
const MEMORY_ROUNDS = Number(process.env.BENCH_MEMORY_ROUNDS || 200);

const now = () => Number(process.hrtime.bigint()) / 1e6; // ms
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const argsOf = (name) => (name === 'getProcessInfo' ? [process.pid] : []);
const names = Object.keys(promises);
const fixed = (x, d = 2) => x.toFixed(d);

async function maxDelayDuring(run) {
  const h = monitorEventLoopDelay({ resolution: 1 });
  h.enable();
  // Let the monitor's timer start before the call, so that a blocked loop shows in full.
  await new Promise((r) => setTimeout(r, 20));
  await run();
  await new Promise((r) => setTimeout(r, 20));
  h.disable();
  return h.max / 1e6;
}

async function readLatency() {
  const t = now();
  await fs.promises.readFile(__filename);
  return now() - t;
}

async function main() {
  const rssBefore = process.memoryUsage().rss;
  const t0 = now();
  const cold = await Promise.all(names.map((n) => promises[n](...argsOf(n))));
  const coldAll = now() - t0;
  if (cold.length !== 9) throw new Error('expected nine results');

  const delays = { promise: [], sync: [], idle: [] };
  for (let i = 0; i < ROUNDS; i++) {
    delays.promise.push(await maxDelayDuring(() => promises.getCpuInfo()));
    delays.sync.push(await maxDelayDuring(async () => norvane.getCpuInfo()));
    delays.idle.push(await maxDelayDuring(() => new Promise((r) => setTimeout(r, 200))));
  }

  const memory = { promise: [], sync: [] };
  for (let i = 0; i < MEMORY_ROUNDS; i++) {
    let t = now();
    norvane.getMemoryInfo();
    memory.sync.push(now() - t);
    t = now();
    await promises.getMemoryInfo();
    memory.promise.push(now() - t);
  }

  const single = new Map(names.map((n) => [n, []]));
  const all = [];
  for (let i = 0; i < ROUNDS; i++) {
    for (const n of names) {
      const t = now();
      await promises[n](...argsOf(n));
      single.get(n).push(now() - t);
    }
    const t = now();
    await Promise.all(names.map((n) => promises[n](...argsOf(n))));
    all.push(now() - t);
  }
  const reads = { during: [], idle: [] };
  for (let i = 0; i < ROUNDS; i++) {
    const running = Promise.all(names.map((n) => promises[n](...argsOf(n))));
    await new Promise((r) => setTimeout(r, 5));
    reads.during.push(await readLatency());
    await running;
    reads.idle.push(await readLatency());
  }
  const rssAdded = (process.memoryUsage().rss - rssBefore) / 2 ** 20;

  const singles = [...single].map(([n, xs]) => [n, median(xs)]);
  const [slowestName, slowest] = singles.reduce((a, b) => (b[1] > a[1] ? b : a));

  console.log(`Promise API figures, ${ROUNDS} rounds (${MEMORY_ROUNDS} for getMemoryInfo), milliseconds`);
  console.log(`event loop max delay during await getCpuInfo(): largest ${fixed(Math.max(...delays.promise))}, median ${fixed(median(delays.promise))}`);
  console.log(`  (the synchronous getCpuInfo() blocks it: largest ${fixed(Math.max(...delays.sync))}, median ${fixed(median(delays.sync))};`);
  console.log(`   an idle 200 ms wait, the timers' own granularity: largest ${fixed(Math.max(...delays.idle))}, median ${fixed(median(delays.idle))})`);
  console.log(`getMemoryInfo median: Promise ${fixed(median(memory.promise), 3)}, sync ${fixed(median(memory.sync), 3)}, ` +
    `overhead ${fixed(median(memory.promise) - median(memory.sync), 3)}`);
  console.log('single Promise calls, median:');
  for (const [n, m] of singles) console.log(`  ${n.padEnd(22)} ${fixed(m).padStart(9)}`);
  console.log(`Promise.all of nine: median ${fixed(median(all))}, slowest single (${slowestName}) ${fixed(slowest)}, ` +
    `ratio ${fixed(median(all) / slowest)}`);
  console.log(`first Promise.all in this process (starts the machinery): ${fixed(coldAll)}`);
  console.log(`fs.promises.readFile while Promise.all of nine runs: median ${fixed(median(reads.during))}, ` +
    `largest ${fixed(Math.max(...reads.during))}; on an idle program: median ${fixed(median(reads.idle))}`);
  console.log(`resident memory added since the start: ${fixed(rssAdded, 1)} MB`);
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});

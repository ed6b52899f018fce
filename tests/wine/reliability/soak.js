// The soak: the main thread and 8 worker threads, each with the addon loaded, call all nine
// functions over and over for a while, every thread starting at another function so that
// different calls meet; every result is checked against records.js. Beside them a further worker
// runs the monitor: a watch loop every 50 ms with a sample() between its samples, each sample
// checked (monitorSample below).
//
//   node.exe --expose-gc soak.js [--seconds 60] [--workers 8] [--json FILE]
//
// prints the calls and invalid records per function and the process's memory at the start and at
// the end, and exits with 1 when any call threw or returned an invalid record. A crash ends the
// process (its exit code is what the caller sees).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const { check } = require('./records.js');
const { EXPORT_ORDER: FUNCTIONS } = require('../support.js');
const KEPT_PROBLEMS = 5;

// Calls the nine functions in turn, from `first` on, until `deadline` (ms since 1970) or `limit`
// calls.
function soak(addon, first, deadline, limit = Infinity) {
  const tally = Object.fromEntries(FUNCTIONS.map((n) => [n, { calls: 0, invalid: 0, errors: 0 }]));
  const problems = [];
  for (let i = first; i - first < limit && Date.now() < deadline; i++) {
    const name = FUNCTIONS[i % FUNCTIONS.length];
    const t = tally[name];
    t.calls++;
    try {
      const value = name === 'getProcessInfo' ? addon.getProcessInfo(process.pid) : addon[name]();
      const found = check(name, value);
      if (found.length > 0) {
        t.invalid++;
        if (problems.length < KEPT_PROBLEMS) problems.push(`${name}: ${found.join('; ')}`);
      }
    } catch (e) {
      t.errors++;
      if (problems.length < KEPT_PROBLEMS) problems.push(`${name} threw: ${e && e.stack}`);
    }
  }
  return { tally, problems };
}

// One call of each function, so that what a first call sets up for good (COM on the thread, the
// process's COM security, the libraries loaded) is in place before the memory at the start.
function warmUp(addon) {
  soak(addon, 0, Infinity, FUNCTIONS.length);
}

// What a sample of this machine must show: a positive interval, shares within 0..100, every
// processor, this process.
function monitorSample(s, processors) {
  const found = [];
  if (!(s.time instanceof Date)) found.push('time is not a Date');
  if (!(s.interval > 0)) found.push(`interval ${s.interval}`);
  if (s.cpu.usage !== undefined && !(s.cpu.usage >= 0 && s.cpu.usage <= 100)) found.push(`usage ${s.cpu.usage}`);
  if (s.cpu.processors.length !== processors) found.push(`${s.cpu.processors.length} processors`);
  if (!s.processes.some((p) => p.pid === process.pid)) found.push('this process not listed');
  if (!(s.memory.total > 0 && s.memory.used <= s.memory.total)) found.push('memory');
  return found;
}

// The monitor's worker: watch samples and sample() calls until the deadline.
async function soakMonitor(extensionPath, deadline) {
  const { createMonitorApi } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'monitor.js'));
  const monitor = createMonitorApi(require(extensionPath)).createMonitor();
  const processors = require('node:os').cpus().length;
  const tally = { watched: 0, sampled: 0, invalid: 0, errors: 0 };
  const problems = [];
  const checkOne = (kind, s) => {
    tally[kind]++;
    const found = monitorSample(s, processors);
    if (found.length > 0) {
      tally.invalid++;
      if (problems.length < KEPT_PROBLEMS) problems.push(`monitor ${kind}: ${found.join('; ')}`);
    }
  };
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), Math.max(0, deadline - Date.now()));
  try {
    for await (const s of monitor.watch({ interval: 50, signal: controller.signal })) {
      checkOne('watched', s);
      checkOne('sampled', await monitor.sample());
    }
  } catch (e) {
    tally.errors++;
    if (problems.length < KEPT_PROBLEMS) problems.push(`monitor threw: ${e && e.stack}`);
  } finally {
    clearTimeout(timer);
    monitor.close();
  }
  return { tally, problems };
}

if (!isMainThread && workerData.extensionPath) {
  parentPort.once('message', (deadline) => {
    soakMonitor(workerData.extensionPath, deadline).then((r) => parentPort.postMessage(r));
  });
  parentPort.postMessage('ready');
} else if (!isMainThread) {
  const addon = require(workerData.addonPath);
  parentPort.once('message', (deadline) => {
    parentPort.postMessage(soak(addon, workerData.first, deadline));
  });
  warmUp(addon);
  parentPort.postMessage('ready');
} else {
  const { parseArgs } = require('node:util');
  const { values } = parseArgs({
    options: {
      seconds: { type: 'string', default: '60' },
      workers: { type: 'string', default: '8' },
      json: { type: 'string' },
    },
  });
  main(Number(values.seconds), Number(values.workers), values.json).catch((e) => {
    console.error(e);
    process.exit(2);
  });
}

function memory(ownFigures) {
  if (typeof globalThis.gc === 'function') globalThis.gc();
  const { privateBytes, heapBusy } = ownFigures();
  return { privateBytes, heapBusy };
}

async function main(seconds, workerCount, jsonFile) {
  const { addonPath, fixturesDir, BUILD } = require('../support.js');
  const { ownFigures } = require(path.join(fixturesDir, 'reliability', 'own_figures_fixture.node'));
  const addon = require(addonPath);
  warmUp(addon);

  const workers = [];
  for (let i = 0; i < workerCount; i++) {
    const worker = new Worker(__filename, { workerData: { addonPath, first: i + 1 } });
    const messages = [];
    const failed = new Promise((_, reject) => {
      worker.once('error', reject);
      worker.once('exit', (code) => reject(new Error(`worker ${i + 1} ended with ${code} before it reported`)));
    });
    const next = () => Promise.race([new Promise((resolve) => messages.push(resolve)), failed]);
    worker.on('message', (m) => messages.shift()(m));
    failed.catch(() => {});
    workers.push({ worker, ready: next(), result: null, next });
  }
  const monitorWorker = new Worker(__filename, {
    workerData: { extensionPath: path.join(BUILD, 'norvane_ext', 'norvane_ext.node') },
  });
  const monitorFailed = new Promise((_, reject) => monitorWorker.once('error', reject));
  monitorFailed.catch(() => {});
  const monitorReady = Promise.race([new Promise((resolve) => monitorWorker.once('message', resolve)), monitorFailed]);
  await Promise.all([...workers.map((w) => w.ready), monitorReady]);
  const monitorResult = Promise.race([new Promise((resolve) => monitorWorker.once('message', resolve)), monitorFailed]);
  for (const w of workers) w.result = w.next();
  // At the start every thread has the addon loaded and has called each function once.
  const start = memory(ownFigures);
  const deadline = Date.now() + seconds * 1000;
  for (const { worker } of workers) worker.postMessage(deadline);
  monitorWorker.postMessage(deadline);
  const mine = soak(addon, 0, deadline);
  const threads = [mine, ...(await Promise.all(workers.map((w) => w.result)))];
  const monitored = await monitorResult;
  await monitorWorker.terminate();
  const end = memory(ownFigures);
  for (const { worker } of workers) await worker.terminate();

  const perFunction = Object.fromEntries(
    FUNCTIONS.map((name) => [
      name,
      threads.reduce(
        (sum, t) => ({
          calls: sum.calls + t.tally[name].calls,
          invalid: sum.invalid + t.tally[name].invalid,
          errors: sum.errors + t.tally[name].errors,
          threads: sum.threads + (t.tally[name].calls > 0 ? 1 : 0),
        }),
        { calls: 0, invalid: 0, errors: 0, threads: 0 },
      ),
    ]),
  );
  const report = {
    seconds,
    threads: threads.length,
    perFunction,
    problems: [...threads.flatMap((t) => t.problems), ...monitored.problems],
    monitor: monitored.tally,
    memory: { start, end },
  };

  const mb = (bytes) => (bytes / 1048576).toFixed(2);
  console.log(`soak: ${seconds} s, main thread + ${workerCount} workers`);
  console.log(`${'function'.padEnd(22)} ${'calls'.padStart(6)} threads invalid errors`);
  for (const [name, f] of Object.entries(perFunction)) {
    console.log(
      `${name.padEnd(22)} ${String(f.calls).padStart(6)} ${String(f.threads).padStart(7)} ` +
        `${String(f.invalid).padStart(7)} ${String(f.errors).padStart(6)}`,
    );
  }
  const total = Object.values(perFunction).reduce((a, f) => a + f.calls, 0);
  console.log(`total calls ${total}`);
  const m = monitored.tally;
  console.log(`monitor: ${m.watched} watch samples, ${m.sampled} sample() calls, ${m.invalid} invalid, ${m.errors} errors`);
  console.log(
    `memory at start: private ${mb(start.privateBytes)} MB, heap ${mb(start.heapBusy)} MB; ` +
      `at end: private ${mb(end.privateBytes)} MB, heap ${mb(end.heapBusy)} MB`,
  );
  for (const p of report.problems) console.log(`problem: ${p}`);
  if (jsonFile) fs.writeFileSync(jsonFile, JSON.stringify(report, null, 2));
  const bad =
    Object.values(perFunction).some((f) => f.invalid > 0 || f.errors > 0) ||
    m.invalid > 0 || m.errors > 0 || m.watched === 0;
  process.exitCode = bad ? 1 : 0;
}

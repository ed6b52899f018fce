// Keeps every processor busy with spinning worker threads while a function runs, and measures the
// CPU time this process used meanwhile, for suites that check that a measured load follows a
// real one.
'use strict';
const os = require('node:os');
const { performance } = require('node:perf_hooks');
const { Worker } = require('node:worker_threads');

// The threads spin until told to stop (or for 30 s at most), however long they took to start.
const SPIN = `
  const { parentPort, workerData } = require('node:worker_threads');
  parentPort.postMessage('spinning');
  const end = Date.now() + 30000;
  while (Atomics.load(workerData, 0) === 0 && Date.now() < end) {}
`;

async function withBusyProcessors(fn) {
  const stop = new Int32Array(new SharedArrayBuffer(4));
  const workers = [];
  try {
    for (let i = 0; i < os.cpus().length; i++) {
      const w = new Worker(SPIN, { eval: true, workerData: stop });
      workers.push(w);
      await new Promise((resolve, reject) => {
        w.once('message', resolve);
        w.once('error', reject);
      });
    }
    return await fn(workers.length);
  } finally {
    Atomics.store(stop, 0, 1);
    await Promise.all(workers.map((w) => w.terminate()));
  }
}

// Runs fn and returns what it returned with the CPU time of this process's threads meanwhile, in
// percent of one logical processor (as a process's CPU usage counts) and in percent of all of
// them (as the overall load does). The threads get what the system gives them: under a narrower
// CPU affinity than the machine has (taskset), or beside other busy programs, less than a whole
// processor each. What they did get is the load a reading over the same time must show, whatever
// the processor count; a fixed threshold would fail there.
function withOwnCpuTime(fn) {
  const cpuBefore = process.cpuUsage();
  const start = performance.now();
  const value = fn();
  const { user, system } = process.cpuUsage(cpuBefore);
  const ms = performance.now() - start;
  const ofOneProcessor = (100 * (user + system)) / 1000 / ms;
  return { value, ofOneProcessor, ofAllProcessors: ofOneProcessor / os.cpus().length };
}

module.exports = { withBusyProcessors, withOwnCpuTime };

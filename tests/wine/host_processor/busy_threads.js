// Keeps every processor busy with spinning worker threads while a function runs, for suites that
// check that a measured load follows a real one.
'use strict';
const os = require('node:os');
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

module.exports = { withBusyProcessors };

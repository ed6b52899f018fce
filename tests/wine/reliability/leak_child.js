// One function of the addon called over and over in this node.exe (started by leak.js with
// --expose-gc), sampling the process's own private bytes and handle figures between rounds.
//   node.exe --expose-gc leak_child.js PLAN_JSON OUTPUT_JSON
// PLAN: { name, warmup, calls, samples, threads, inFlight }. With threads > 1 the calls of each
// round are shared among that many worker threads, each with the addon loaded, so that the
// functions that sleep through a measuring window make their calls side by side. A name
// `promises.NAME` (or `promises.NAME@N`) is the extension's Promise form, `inFlight` calls at a time on its threads. The workers start before the
// warm-up, so their own memory is part of the baseline.
// OUTPUT: { samples: [{ calls, privateBytes, heapBusy, handleSlot, handleTable, handleCount, heapPhysical,
// heapUsed }] }, the last two summed over the JavaScript heaps of the main thread and the workers.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const v8 = require('node:v8');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

// The addon, the monitor over the extension binary, the extension's Promise forms for a name
// `promises.NAME`, or for the suite's check of itself the fixture whose leakOnPurpose leaks.
function target(name) {
  const { addonPath, fixturesDir, BUILD, ROOT } = require('../support.js');
  if (name.startsWith('monitor.')) {
    const { createMonitorApi } = require(path.join(ROOT, 'npm', 'norvane', 'monitor.js'));
    const api = createMonitorApi(require(path.join(BUILD, 'norvane_ext', 'norvane_ext.node')));
    const monitor = api.createMonitor();
    return {
      'monitor.sample': () => monitor.sample(),
      'monitor.sampleSync': () => monitor.sampleSync(),
      'monitor.getProcesses': api.getProcesses,
      'monitor.getProcessDetail': () => api.getProcessDetail(process.pid),
      'monitor.getServices': api.getServices,
      'monitor.getConnections': api.getConnections,
    };
  }
  const fixture = path.join(fixturesDir, 'reliability', 'own_figures_fixture.node');
  if (name.startsWith('promises.')) return require(path.join(BUILD, 'norvane_ext', 'norvane_ext.node')).promises;
  return require(name === 'leakOnPurpose' ? fixture : addonPath);
}

function callOnce(module, name) {
  const bare = name.replace(/^promises\./, '').replace(/@\d+$/, '');
  // getProcessInfo needs a process that exists: this one.
  return bare === 'getProcessInfo' ? module.getProcessInfo(process.pid) : module[bare]();
}

// `count` Promise calls, `inFlight` of them at a time, every one awaited.
async function callPromises(module, name, count, inFlight) {
  for (let done = 0; done < count; done += inFlight) {
    const batch = Math.min(inFlight, count - done);
    await Promise.all(Array.from({ length: batch }, () => callOnce(module, name)));
  }
}

// Garbage of the calls so far goes before a sample, so that what stays is what the calls kept;
// then this isolate's heap figures: the memory its pages hold and what its live objects use.
function collect() {
  globalThis.gc();
  globalThis.gc();
  const heap = v8.getHeapStatistics();
  return { physical: heap.total_physical_size, used: heap.used_heap_size };
}

function sum(heaps) {
  return heaps.reduce((a, h) => ({ physical: a.physical + h.physical, used: a.used + h.used }));
}

if (!isMainThread) {
  const module = target(workerData.name);
  parentPort.on('message', (count) => {
    for (let i = 0; i < count; i++) callOnce(module, workerData.name);
    parentPort.postMessage(collect());
  });
  parentPort.postMessage(null);
} else {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

async function main() {
  const [planJson, output] = process.argv.slice(2);
  const plan = JSON.parse(planJson);
  const { fixturesDir } = require('../support.js');
  const { ownFigures } = require(path.join(fixturesDir, 'reliability', 'own_figures_fixture.node'));
  if (typeof globalThis.gc !== 'function') throw new Error('run with --expose-gc');

  const workers = [];
  let runCalls;
  if (plan.threads > 1) {
    for (let i = 0; i < plan.threads; i++) {
      const worker = new Worker(__filename, { workerData: { name: plan.name } });
      await new Promise((resolve, reject) => {
        worker.once('message', resolve);
        worker.once('error', reject);
      });
      worker.on('error', (e) => {
        console.error(e);
        process.exit(1);
      });
      workers.push(worker);
    }
    // Round-robin shares of `count` calls, all workers at once.
    runCalls = (count) =>
      Promise.all(
        workers.map((worker, i) => {
          const share = Math.floor(count / workers.length) + (i < count % workers.length ? 1 : 0);
          return new Promise((resolve) => {
            worker.once('message', resolve);
            worker.postMessage(share);
          });
        }),
      );
  } else if (plan.inFlight) {
    const module = target(plan.name);
    runCalls = async (count) => {
      await callPromises(module, plan.name, count, plan.inFlight);
      return [];
    };
  } else {
    const module = target(plan.name);
    runCalls = async (count) => {
      // A Promise (the monitor's sample) is awaited before the next call.
      for (let i = 0; i < count; i++) await callOnce(module, plan.name);
      return [];
    };
  }

  let workerHeaps = await runCalls(plan.warmup);
  const samples = [];
  const step = plan.calls / plan.samples;
  for (let done = 0; ; done += step) {
    const heap = sum([collect(), ...workerHeaps]);
    samples.push({ calls: done, ...ownFigures(), heapPhysical: heap.physical, heapUsed: heap.used });
    if (done >= plan.calls) break;
    workerHeaps = await runCalls(step);
  }
  for (const worker of workers) await worker.terminate();
  fs.writeFileSync(output, JSON.stringify({ samples }));
}

// The worker-thread pool the package's Promise API used before it ran calls on the extension's
// native threads, kept here (and only here) so that bench/promises.js can compare the two.
//
// The Promise API: the nine functions, each returning a Promise of the same record, computed on a
// worker thread so that the calling thread's event loop keeps running while a collector sleeps
// through its measuring window (200 ms for the CPU load) or waits on WMI.
//
// The workers form a small pool, started only when a call needs one, and they never keep the
// process alive: a worker is referenced only while it runs a call, so a script whose last line
// awaits a call exits as soon as that call is answered.
'use strict';
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const binding = require('../../npm/norvane/index.js'); // the platform check and the binary, on this thread too
const { FUNCTION_NAMES } = require('../../npm/norvane/binary.js');

const WORKER_SCRIPT = path.join(__dirname, 'worker.js');

// Four workers run the four calls that sleep through a window (CPU, both process calls, current
// network) side by side, so Promise.all of all nine takes about as long as the slowest one. They
// mostly wait rather than compute, so the number does not follow the processor count; more
// workers would only cost memory (about 12 MB each).
const MAX_WORKERS = 4;

const workers = new Set();
const idle = [];
const queue = [];

// Errors cross the thread as plain data: a structured clone of an Error keeps its message but
// drops `code`, which callers test, so both travel and the Error is made again here.
function rebuild(error) {
  const made = new Error(error.message);
  if (error.code !== undefined) made.code = error.code;
  return made;
}

function settle(job, reply) {
  if (reply.error) job.reject(rebuild(reply.error));
  else job.resolve(reply.value);
}

function retire(worker, reason) {
  workers.delete(worker);
  const at = idle.indexOf(worker);
  if (at >= 0) idle.splice(at, 1);
  const job = worker.job;
  worker.job = null;
  if (job) job.reject(reason);
  dispatch();
}

function start() {
  const worker = new Worker(WORKER_SCRIPT);
  worker.job = null;
  worker.on('message', (reply) => {
    const job = worker.job;
    worker.job = null;
    worker.unref();
    idle.push(worker);
    if (job) settle(job, reply);
    dispatch();
  });
  worker.on('error', (error) => retire(worker, error));
  worker.on('exit', (code) => {
    const error = new Error(`norvane's worker thread stopped (exit code ${code})`);
    error.code = 'ERR_NORVANE_WORKER_EXITED';
    retire(worker, error);
  });
  workers.add(worker);
  return worker;
}

function dispatch() {
  while (queue.length > 0) {
    let worker = idle.pop();
    if (worker === undefined) {
      if (workers.size >= MAX_WORKERS) return;
      worker = start();
    }
    const job = queue.shift();
    worker.job = job;
    worker.ref();
    worker.postMessage({ name: job.name, args: job.args });
  }
}

function call(name, args) {
  return new Promise((resolve, reject) => {
    queue.push({ name, args, resolve, reject });
    dispatch();
  });
}

function getProcessInfo(pid) {
  // Anything but a number is refused by the binary before it collects anything, with the error
  // the synchronous call throws; such a value need not (and may not: a function or a symbol
  // cannot be posted) travel to a worker.
  if (typeof pid !== 'number') {
    return new Promise((resolve) => resolve(binding.getProcessInfo(pid)));
  }
  return call('getProcessInfo', [pid]);
}

// The other eight read no argument, as their synchronous forms; each function object carries
// its own name, as the binary's do.
const api = {};
for (const name of FUNCTION_NAMES) {
  api[name] = name === 'getProcessInfo' ? getProcessInfo : { [name]: () => call(name, []) }[name];
}
module.exports = api;

// The monitor: samples of the machine's state computed against the previous reading, so that a
// loop sees every moment of every interval (no measuring window of its own), with per-processor
// load, the process list and rates. The readings are taken by the extension binary; its sampling
// thread serves sample() and the watch loop, never libuv's pool.
'use strict';
const { EXTENSION_PATH, loadBinary } = require('./binary.js');
const { abortSignalOf, abortError } = require('./abort_signal.js');
const { SAMPLE_PARTS } = require('./sample_parts.js');

// The longest interval a watch loop accepts: what a JavaScript timer accepts, 2^31 - 1 ms.
const LONGEST_INTERVAL_MS = 2147483647;
// Samples a watch loop keeps for a consumer that has not asked for them yet; older ones are
// dropped first, so a slow consumer sees the latest state rather than an ever longer backlog.
const WATCH_BACKLOG = 16;

const OPTIONS = new Set(['binding', 'parts']);
const WATCH_OPTIONS = new Set(['interval', 'signal']);

function coded(Kind, code, message) {
  const error = new Kind(message);
  error.code = code;
  return error;
}

function closedError() {
  return coded(Error, 'ERR_NORVANE_MONITOR_CLOSED', 'The monitor has been closed; create another with createMonitor()');
}

function isPlainOptions(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function checkOptions(options, known, what) {
  if (options === undefined) return {};
  if (!isPlainOptions(options)) {
    throw coded(TypeError, 'ERR_NORVANE_INVALID_OPTION', `${what} options must be an object`);
  }
  for (const key of Object.keys(options)) {
    if (!known.has(key)) {
      throw coded(
        TypeError,
        'ERR_NORVANE_INVALID_OPTION',
        `Unknown ${what} option "${key}" (known: ${[...known].join(', ')})`,
      );
    }
  }
  return options;
}

function checkInterval(interval) {
  if (typeof interval !== 'number') {
    throw coded(TypeError, 'ERR_NORVANE_INVALID_ARG', `The watch interval must be a number of milliseconds, not ${typeof interval}`);
  }
  if (!Number.isFinite(interval) || interval < 1 || interval > LONGEST_INTERVAL_MS) {
    throw coded(RangeError, 'ERR_NORVANE_INVALID_ARG', `The watch interval must be from 1 to ${LONGEST_INTERVAL_MS} ms, not ${interval}`);
  }
  return Math.floor(interval);
}

function checkSignal(signal) {
  abortSignalOf(signal, () => coded(TypeError, 'ERR_NORVANE_INVALID_ARG', 'The watch signal must be an AbortSignal'));
  // As Node's own APIs do for a signal that has already fired: nothing is started.
  if (signal && signal.aborted) throw abortError(signal, 'The watch signal was aborted before the loop started');
}

// The parts option: an array of part names, at least one; a name given twice counts once. The
// parts in the list's order, or undefined for all of them.
function checkParts(parts) {
  if (parts === undefined) return undefined;
  if (!Array.isArray(parts)) {
    throw coded(TypeError, 'ERR_NORVANE_INVALID_OPTION', `The parts option must be an array of part names (${SAMPLE_PARTS.join(', ')})`);
  }
  if (parts.length === 0) {
    throw coded(RangeError, 'ERR_NORVANE_INVALID_OPTION', `The parts option names none; name at least one of ${SAMPLE_PARTS.join(', ')}, or leave it out for all`);
  }
  for (const part of parts) {
    if (typeof part !== 'string') {
      throw coded(TypeError, 'ERR_NORVANE_INVALID_OPTION', `Each part must be a part name (a string), not ${part === null ? 'null' : typeof part}`);
    }
    if (!SAMPLE_PARTS.includes(part)) {
      throw coded(RangeError, 'ERR_NORVANE_INVALID_OPTION', `Unknown part "${part}" (known: ${SAMPLE_PARTS.join(', ')})`);
    }
  }
  return SAMPLE_PARTS.filter((part) => parts.includes(part));
}

function checkPid(pid) {
  if (typeof pid !== 'number') {
    throw coded(TypeError, 'ERR_NORVANE_INVALID_ARG', `The process identifier must be a number, not ${typeof pid}`);
  }
  if (!Number.isInteger(pid) || pid < 0 || pid > 0xffffffff) {
    throw coded(RangeError, 'ERR_NORVANE_INVALID_ARG', `The process identifier must be a whole number from 0 to 4294967295, not ${pid}`);
  }
  return pid;
}

// One watch loop as an async iterator. The native loop starts at the first next() (so an
// iterable never iterated costs nothing) and stops at return() (break), at the signal's abort, at
// close(), or once nobody holds the iterator: the native side holds the callback below weakly
// (strongly only while a next() waits), so an abandoned iterator is collected with its callback
// and the loop ends. The loop keeps the process alive only while a next() waits for its sample.
class Watch {
  constructor(monitor, native, interval, signal) {
    this.monitor = monitor;
    this.native = native;
    this.interval = interval;
    this.signal = signal;
    this.started = false;
    this.done = false;
    this.backlog = [];
    this.waiting = [];
    this.failure = undefined;
    this.onAbort = () => this.finish();
    // Held here, so that it lives exactly as long as the iterator.
    this.callback = (error, sample) => this.arrived(error, sample);
  }

  start() {
    this.started = true;
    if (this.signal) this.signal.addEventListener('abort', this.onAbort, { once: true });
    this.native.watchStart(this.interval, this.callback);
  }

  arrived(error, sample) {
    if (this.done) return;
    if (error) {
      // The failure goes to the next() waiting for it, or else to the next one asked; the loop
      // ends either way.
      const waiting = this.waiting.splice(0);
      if (waiting.length === 0) this.failure = error;
      this.finish();
      for (const w of waiting) w.reject(error);
      return;
    }
    const next = this.waiting.shift();
    if (next) {
      next.resolve({ value: sample, done: false });
      this.keepAlive();
      return;
    }
    this.backlog.push(sample);
    if (this.backlog.length > WATCH_BACKLOG) this.backlog.shift();
  }

  keepAlive() {
    if (!this.done) this.native.watchKeepAlive(this.waiting.length > 0);
  }

  finish() {
    if (this.done) return;
    this.done = true;
    this.backlog.length = 0;
    if (this.signal) this.signal.removeEventListener('abort', this.onAbort);
    if (this.started) {
      this.native.watchStop();
      this.monitor.watchEnded(this);
    }
    for (const w of this.waiting.splice(0)) w.resolve({ value: undefined, done: true });
  }

  next() {
    if (this.backlog.length > 0) return Promise.resolve({ value: this.backlog.shift(), done: false });
    if (this.done) {
      if (this.failure) {
        const failure = this.failure;
        this.failure = undefined;
        return Promise.reject(failure);
      }
      return Promise.resolve({ value: undefined, done: true });
    }
    if (!this.started) {
      if (this.signal && this.signal.aborted) {
        this.done = true;
        return Promise.resolve({ value: undefined, done: true });
      }
      try {
        this.monitor.watchStarting(this);
        this.start();
      } catch (error) {
        this.done = true;
        return Promise.reject(error);
      }
    }
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.keepAlive();
    });
  }

  return() {
    this.finish();
    return Promise.resolve({ value: undefined, done: true });
  }

  [Symbol.asyncIterator]() {
    return this;
  }
}

class Monitor {
  constructor(native) {
    this.native = native;
    this.closed = false;
    // The running loop's iterator, held weakly: the monitor must not keep an abandoned one alive.
    this.watch_ = undefined;
  }

  runningWatch() {
    return this.watch_ === undefined ? undefined : this.watch_.deref();
  }

  sample() {
    if (this.closed) return Promise.reject(closedError());
    try {
      return this.native.sample();
    } catch (error) {
      return Promise.reject(error);
    }
  }

  sampleSync() {
    if (this.closed) throw closedError();
    return this.native.sampleSync();
  }

  watch(options) {
    const { interval = 1000, signal } = checkOptions(options, WATCH_OPTIONS, 'watch');
    const ms = checkInterval(interval);
    checkSignal(signal);
    if (this.closed) throw closedError();
    return new Watch(this, this.native, ms, signal);
  }

  // One native loop per monitor: a second loop while one runs is refused.
  watchStarting(watch) {
    if (this.closed) throw closedError();
    const running = this.runningWatch();
    if (running !== undefined && running !== watch) {
      throw coded(Error, 'ERR_NORVANE_WATCH_ACTIVE', 'This monitor already runs a watch loop; end it first or use another monitor');
    }
    this.watch_ = new WeakRef(watch);
  }

  watchEnded(watch) {
    if (this.runningWatch() === watch) this.watch_ = undefined;
  }

  close() {
    if (this.closed) return;
    const running = this.runningWatch();
    if (running !== undefined) running.finish();
    this.closed = true;
    this.native.close();
  }
}

// The monitor's functions over a given extension binding (the real one by default; tests hand in
// a stand-in). The binding is loaded at the first call that needs it.
function createMonitorApi(binding) {
  let loaded = binding;
  const native = () => {
    if (loaded === undefined) loaded = loadBinary(EXTENSION_PATH);
    return loaded;
  };
  return {
    createMonitor(options) {
      const checked = checkOptions(options, OPTIONS, 'createMonitor');
      const parts = checkParts(checked.parts);
      const use = checked.binding !== undefined ? checked.binding : native();
      return new Monitor(parts === undefined ? new use.Sampler() : new use.Sampler(parts));
    },
    getProcesses() {
      return native().getProcesses();
    },
    getProcess(pid) {
      return native().getProcess(checkPid(pid));
    },
    getProcessDetail(pid) {
      return native().getProcessDetail(checkPid(pid));
    },
    getServices() {
      return native().getServices();
    },
    getConnections() {
      return native().getConnections();
    },
    // The same two on a thread of the extension's own, for a caller that must not wait.
    getServicesAsync() {
      try {
        return native().getServicesAsync();
      } catch (error) {
        return Promise.reject(error);
      }
    },
    getConnectionsAsync() {
      try {
        return native().getConnectionsAsync();
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
}

const api = createMonitorApi(undefined);

module.exports = {
  createMonitor: api.createMonitor,
  getProcesses: api.getProcesses,
  getProcess: api.getProcess,
  getProcessDetail: api.getProcessDetail,
  getServices: api.getServices,
  getConnections: api.getConnections,
  getServicesAsync: api.getServicesAsync,
  getConnectionsAsync: api.getConnectionsAsync,
  createMonitorApi,
};

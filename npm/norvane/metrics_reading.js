// One reading of this machine for the metric exporters (norvane/prometheus, norvane/opentelemetry).
//
// Five sources: `sample`, a monitor sample taken afresh for every reading (cumulative counters
// and present figures, no window, no sleep); `host` and `cpu`, the host and CPU records of the
// Promise API, read once and kept, because what they give the exporters (names, versions, the
// model, the clock, the core counts) does not change while an exporter runs and getCpuInfo takes
// a 200 ms window that no scrape should pay for again; `connections` and `services`, one call
// each of norvane/monitor's getConnectionsAsync and getServicesAsync per reading that needs them,
// on the extension's own threads (an `api` with getConnections and getServices, a test's
// stand-in, gives them instead).
//
// A reading waits for the sources it needs until its deadline. A source that has not answered by
// then is reported late, and its call goes on: the next reading waits for that same call rather
// than starting another, so a call that never settles holds one promise, not one per scrape, and
// never holds a later scrape beyond its own deadline.
'use strict';

const SOURCES = ['sample', 'host', 'cpu', 'connections', 'services'];
const DEFAULT_DEADLINE = 5000;

// An error of an exporter's options, in the exporter's name (`registerMetrics: ...`).
function optionError(exporter) {
  return (Kind, message, code = 'ERR_NORVANE_INVALID_OPTION') => {
    const error = new Kind(`${exporter}: ${message}`);
    error.code = code;
    return error;
  };
}

// The options object of an exporter: an object whose every key is one of `known`.
function checkOptionNames(options, known, invalid) {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw invalid(TypeError, 'the options must be an object');
  }
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) throw invalid(TypeError, `unknown option \`${key}\` (known: ${known.join(', ')})`);
  }
}

// The reading's options as both exporters take them, checked: `deadline` (milliseconds, 5000 by
// default), `monitor` and `api`. `invalid(Kind, message)` makes the error in the caller's name.
function readingOptions({ monitor, api, deadline = DEFAULT_DEADLINE }, invalid) {
  if (typeof deadline !== 'number' || !(deadline > 0 && deadline <= 600000)) {
    throw invalid(RangeError, '`deadline` must be a number of milliseconds above 0, at most 600000');
  }
  if (monitor !== undefined && !(monitor && typeof monitor.sample === 'function')) {
    throw invalid(TypeError, '`monitor` must be a monitor of norvane/monitor (with a sample() method)');
  }
  if (api !== undefined && !(api && typeof api.getHostInfo === 'function' && typeof api.getCpuInfo === 'function')) {
    throw invalid(TypeError, '`api` must be the Promise API of norvane/promises (getHostInfo, getCpuInfo)');
  }
  return { monitor, api, deadline };
}

function lateError(source, deadline) {
  const error = new Error(`the ${source} reading did not answer within ${deadline} ms`);
  error.code = 'ERR_NORVANE_COLLECTION_LATE';
  return error;
}

// monitor: a monitor of norvane/monitor, or undefined for one made at the first reading, for the
// sample `parts` the exporter's figures read (figures.js partsOf: a sample then makes only their
// platform calls; a monitor passed in gives what it was made for). api: the Promise API
// (norvane/promises), or undefined for the package's own.
function createReading({ monitor, api, deadline, parts }) {
  let ownMonitor;
  const list = (name) => (api && typeof api[name] === 'function' ? api[name]() : require('./monitor.js')[`${name}Async`]());
  // Figures of the sample's time alone read no part; the processors' times are the cheapest.
  const own = parts && parts.length > 0 ? { parts } : parts ? { parts: ['cpu'] } : undefined;
  const source = {
    sample: {
      keep: false,
      call() {
        if (monitor) return monitor.sample();
        if (!ownMonitor) ownMonitor = require('./monitor.js').createMonitor(own);
        return ownMonitor.sample();
      },
    },
    host: { keep: true, call: () => (api || require('./promises.js')).getHostInfo() },
    cpu: { keep: true, call: () => (api || require('./promises.js')).getCpuInfo() },
    connections: { keep: false, call: () => list('getConnections') },
    services: { keep: false, call: () => list('getServices') },
  };
  for (const s of Object.values(source)) {
    s.pending = null;
    s.kept = undefined;
  }

  // Resolves with a Map from each needed source to { value } or { error }, and `seconds`, the
  // time from the start of the reading until the source answered (or the deadline).
  async function read(needed) {
    const started = performance.now();
    const results = new Map();
    let settled = false;
    const waits = [];
    for (const name of needed) {
      const s = source[name];
      if (s.kept !== undefined) {
        results.set(name, { value: s.kept, seconds: 0 });
        continue;
      }
      if (!s.pending) {
        s.pending = Promise.resolve()
          .then(() => s.call())
          .then(
            (value) => {
              s.pending = null;
              if (s.keep) s.kept = value;
              return { value };
            },
            (error) => {
              s.pending = null;
              return { error };
            },
          );
      }
      waits.push(
        s.pending.then((answer) => {
          if (!settled) results.set(name, { ...answer, seconds: (performance.now() - started) / 1000 });
        }),
      );
    }
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(resolve, deadline);
    });
    await Promise.race([Promise.all(waits), late]);
    clearTimeout(timer);
    settled = true;
    for (const name of needed) {
      if (!results.has(name)) results.set(name, { error: lateError(name, deadline), seconds: deadline / 1000 });
    }
    return results;
  }

  // Closes the monitor this reading made (one passed in belongs to its caller).
  function close() {
    if (ownMonitor) ownMonitor.close();
    ownMonitor = undefined;
  }

  return { read, close };
}

module.exports = { SOURCES, createReading, readingOptions, optionError, checkOptionNames };

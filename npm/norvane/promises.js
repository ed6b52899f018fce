// The Promise API: the nine functions, each returning a Promise of the same record. The extension
// binary (norvane_ext.node, its `promises`) collects each call on a few native threads of its own
// and converts the record on the calling thread, so the event loop keeps running while a call
// measures over its window (200 ms for the CPU load, waited on the binary's timer, no thread held)
// or waits on WMI, a quick call waits only for other calls' readings, and libuv's thread pool stays
// free for the program's file and DNS work. A call in flight keeps the process alive, as a timer does; nothing else does, and
// process.exit() does not wait for the threads.
//
// Beside the records: an optional `{ signal }` per call (an AbortSignal; an aborted call rejects
// at once with an AbortError; the call still finishes its window, and its record is dropped), and
// close(), which rejects every call in flight with ERR_NORVANE_CLOSED; later calls start afresh.
//
//   createPromiseApi(native)   the same API over another binding (tests hand in stand-ins)
'use strict';
const { EXTENSION_PATH, FUNCTION_NAMES, loadBinary } = require('./binary.js');
const { abortSignalOf, abortError } = require('./abort_signal.js');

function withCode(error, code) {
  error.code = code;
  return error;
}

function closedError(name) {
  return withCode(new Error(`norvane/promises was closed while ${name}() was in flight`), 'ERR_NORVANE_CLOSED');
}

// The signal of a call's options, or undefined; throws for options that are not an object or a
// signal that is not an AbortSignal, with Node's own code for a wrong argument type.
function signalOf(name, options) {
  if (options === undefined || options === null) return undefined;
  if (typeof options !== 'object') {
    throw withCode(new TypeError(`${name}: the options must be an object, not ${typeof options}`), 'ERR_INVALID_ARG_TYPE');
  }
  return abortSignalOf(options.signal, () =>
    withCode(new TypeError(`${name}: options.signal must be an AbortSignal`), 'ERR_INVALID_ARG_TYPE'),
  );
}

function createPromiseApi(native = loadBinary(EXTENSION_PATH).promises) {
  // How to end each call in flight early, for close().
  const inFlight = new Set();

  function call(name, start, options) {
    let signal;
    try {
      signal = signalOf(name, options);
    } catch (error) {
      return Promise.reject(error);
    }
    if (signal && signal.aborted) return Promise.reject(abortError(signal));
    let started;
    try {
      started = Promise.resolve(start());
    } catch (error) {
      // The binding throws only when it could not even make a Promise.
      return Promise.reject(error);
    }
    return new Promise((resolve, reject) => {
      let settled = false;
      const end = (settle, value) => {
        if (settled) return;
        settled = true;
        inFlight.delete(close);
        if (signal) signal.removeEventListener('abort', onAbort);
        settle(value);
      };
      const close = () => end(reject, closedError(name));
      const onAbort = () => end(reject, abortError(signal));
      inFlight.add(close);
      if (signal) signal.addEventListener('abort', onAbort, { once: true });
      // A call ended early still runs to its end on its thread; its outcome lands here, unused.
      started.then(
        (value) => end(resolve, value),
        (error) => end(reject, error),
      );
    });
  }

  const api = {};
  for (const name of FUNCTION_NAMES) {
    // Each function object carries its own name, as the binary's do. getProcessInfo's pid is
    // read and refused by the binary, on this thread, by the synchronous call's rules.
    api[name] =
      name === 'getProcessInfo'
        ? function getProcessInfo(pid, options) {
            return call(name, () => native.getProcessInfo(pid), options);
          }
        : { [name]: (options) => call(name, () => native[name](), options) }[name];
  }
  api.close = function close() {
    for (const close of [...inFlight]) close();
  };
  return api;
}

module.exports = createPromiseApi();
module.exports.createPromiseApi = createPromiseApi;

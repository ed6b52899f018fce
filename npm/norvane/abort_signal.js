// The `signal` option of both asynchronous layers (a norvane/promises call, a monitor's watch):
// what is taken for an AbortSignal, and the error of one that has fired, made as Node's own
// functions make it (fs, timers, streams). Each layer keeps its own code for a wrong argument, as
// its README section documents: Node's ERR_INVALID_ARG_TYPE for the Promise API, the monitor's
// ERR_NORVANE_INVALID_ARG for a watch.
'use strict';

// `signal`, or undefined when none is given; for anything else, what `wrong()` makes is thrown.
// Both listener methods are needed: a signal that takes the listener but cannot give it back
// would make the end of a call or a loop throw, and leave a watch's native loop running.
function abortSignalOf(signal, wrong) {
  if (signal === undefined) return undefined;
  if (signal === null || typeof signal !== 'object' || typeof signal.aborted !== 'boolean' ||
      typeof signal.addEventListener !== 'function' || typeof signal.removeEventListener !== 'function') {
    throw wrong();
  }
  return signal;
}

// Node's AbortError: name, code and message, the signal's reason as cause.
function abortError(signal, message = 'The operation was aborted') {
  const error = new Error(message, { cause: signal.reason });
  error.name = 'AbortError';
  error.code = 'ABORT_ERR';
  return error;
}

module.exports = { abortSignalOf, abortError };

// How the bench times a call: microseconds per call over a few calls back to back, sized so that
// one late wake-up of the wineserver does not decide a short call's sample.
'use strict';

// Microseconds per call of `fn`, over `reps` calls back to back.
function timed(fn, reps = 1) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < reps; ++i) fn();
  return Number(process.hrtime.bigint() - t0) / 1e3 / reps;
}

// The same for a function that returns a Promise: each call awaited before the next.
async function timedAsync(fn, reps = 1) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < reps; ++i) await fn();
  return Number(process.hrtime.bigint() - t0) / 1e3 / reps;
}

// A sample of a short call is several calls long (about 2 ms, at most 20 calls); windowed calls
// are one call each.
const SAMPLE_US = 2000;
function repetitions(fn) {
  const once = timed(fn);
  return Math.min(20, Math.max(1, Math.ceil(SAMPLE_US / Math.max(once, 1))));
}

module.exports = { timed, timedAsync, repetitions };

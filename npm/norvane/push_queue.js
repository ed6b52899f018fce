// The queue of `norvane push`: batches of points not yet delivered, sent oldest first, one request
// at a time, with back-off and jitter while the receiver does not answer. It is bounded in bytes:
// a new batch beyond the bound drops the oldest ones, whose points are counted (`dropped`), so
// that an outage longer than the bound loses its oldest points and never the latest state.
//
// Nothing here knows of HTTP, OTLP or the clock: `send(items)` delivers the payloads of a few
// batches and resolves with 'sent' or 'rejected' (the receiver will never take them: they are
// dropped and counted, since retrying them would hold every later batch behind them), or rejects
// when they should be tried again; `timers` are setTimeout/clearTimeout or a test's stand-ins.
'use strict';

const DEFAULTS = {
  // About an hour of points of the default collectors at one sample a second on a machine of 16
  // logical processors (the README has the figures).
  maxBytes: 64 * 1024 * 1024,
  // One request carries at most this much, so that a long backlog goes in pieces a receiver
  // takes (VictoriaMetrics refuses requests beyond 64 MiB by default).
  maxRequestBytes: 1024 * 1024,
  firstDelay: 1000,
  maxDelay: 10000,
};

// The wait before retry `failures` (1, 2, ...): doubling from `firstDelay` up to `maxDelay`, then
// a random share of it between a half and the whole, so that a fleet that lost its receiver at
// the same moment does not come back at the same moment. `random` gives [0, 1).
function retryDelay(failures, { firstDelay, maxDelay }, random) {
  const full = Math.min(maxDelay, firstDelay * 2 ** Math.min(failures - 1, 30));
  return full * (0.5 + random() / 2);
}

function createPushQueue({ send, timers = { setTimeout, clearTimeout }, random = Math.random, ...limits } = {}) {
  const settings = { ...DEFAULTS, ...limits };
  const items = [];
  let bytes = 0;
  const counts = { sent: 0, dropped: 0, rejected: 0, failures: 0 };
  // Consecutive failed requests; 0 while the receiver answers.
  let failures = 0;
  let timer = null;
  let draining = null;
  let closed = false;

  // Oldest first, as many whole batches as fit in one request (at least one).
  function nextRequest() {
    const chosen = [];
    let size = 0;
    for (const item of items) {
      if (chosen.length > 0 && size + item.payload.length > settings.maxRequestBytes) break;
      chosen.push(item);
      size += item.payload.length;
    }
    return chosen;
  }

  function remove(chosen) {
    for (const item of chosen) {
      items.splice(items.indexOf(item), 1);
      bytes -= item.payload.length;
    }
  }

  // One request of the oldest batches; true when the receiver took (or refused) them.
  async function sendOnce() {
    const chosen = nextRequest();
    for (const item of chosen) item.sending = true;
    let outcome;
    try {
      outcome = await send(chosen.map((i) => i.payload));
    } catch {
      for (const item of chosen) item.sending = false;
      failures += 1;
      counts.failures += 1;
      return false;
    }
    const points = chosen.reduce((sum, i) => sum + i.points, 0);
    if (outcome === 'rejected') counts.rejected += points;
    else counts.sent += points;
    remove(chosen);
    failures = 0;
    return true;
  }

  // Sends until the queue is empty or a request fails; then the retry waits its back-off.
  function drain() {
    if (!draining) {
      draining = (async () => {
        while (items.length > 0 && !closed) {
          if (!(await sendOnce())) {
            if (!closed) {
              timer = timers.setTimeout(() => {
                timer = null;
                drain();
              }, retryDelay(failures, settings, random));
            }
            break;
          }
        }
        draining = null;
      })();
    }
    return draining;
  }

  return {
    // A batch of `points` points, already encoded; `payload` is a Buffer.
    add(payload, points) {
      if (closed) return;
      items.push({ payload, points });
      bytes += payload.length;
      // The oldest that are not in a request now: those may yet be delivered.
      for (let at = 0; bytes > settings.maxBytes && at < items.length - 1; ) {
        if (items[at].sending) {
          at += 1;
          continue;
        }
        const [oldest] = items.splice(at, 1);
        bytes -= oldest.payload.length;
        counts.dropped += oldest.points;
      }
      // While backing off, the new batch waits for the retry with the others.
      if (failures === 0 && timer === null) drain();
    },
    // Tries now whatever waits, whatever the back-off; resolves with true once the queue is empty,
    // false when a request failed (the caller decides whether to try again).
    async attempt() {
      if (timer !== null) {
        timers.clearTimeout(timer);
        timer = null;
      }
      if (draining) await draining;
      if (timer !== null) {
        timers.clearTimeout(timer);
        timer = null;
      }
      await drain();
      return items.length === 0;
    },
    // No more sending or retries, once the request in flight (if any) has ended; batches still
    // waiting stay counted in `stats().queuedPoints`.
    async close() {
      closed = true;
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
      if (draining) await draining;
    },
    // What waits, oldest first: [{ payload, points }] (for a file that outlives the process).
    batches() {
      return items.map(({ payload, points }) => ({ payload, points }));
    },
    stats() {
      return {
        queuedBatches: items.length,
        queuedPoints: items.reduce((sum, i) => sum + i.points, 0),
        queuedBytes: bytes,
        backingOff: failures > 0,
        ...counts,
      };
    },
  };
}

module.exports = { createPushQueue, retryDelay, QUEUE_DEFAULTS: Object.freeze({ ...DEFAULTS }) };

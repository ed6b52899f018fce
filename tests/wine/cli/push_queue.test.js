// The push queue with a stand-in receiver and clock: what it holds through an outage, what it
// drops at its bound, the order it sends in, and the waits between attempts.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { createPushQueue, retryDelay } = require('../../../npm/norvane/push_queue.js');

// A clock whose timers run only when the test moves it on.
function standInClock() {
  let now = 0;
  let timers = [];
  return {
    now: () => now,
    pending: () => timers.length,
    timers: {
      setTimeout(fn, ms) {
        const t = { fn, at: now + ms };
        timers.push(t);
        return t;
      },
      clearTimeout(t) {
        timers = timers.filter((x) => x !== t);
      },
    },
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.fn();
      }
      now = end;
      await settle();
    },
  };
}

// Lets the promise callbacks of the queue and the receiver run.
async function settle() {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

// A receiver that is up, down (the request fails) or refusing; records each request it took
// (the batch names in it) and the time of every attempt.
function standInReceiver(clock) {
  const r = {
    state: 'up',
    requests: [],
    attempts: [],
    send: async (payloads) => {
      r.attempts.push(clock.now());
      if (r.state === 'down') throw new Error('connection refused');
      const names = payloads.map((p) => p.toString());
      if (r.state === 'refusing') return 'rejected';
      r.requests.push(names);
      return 'sent';
    },
  };
  return r;
}

// A batch of 10 bytes and 5 points, named by its number.
const batch = (n) => Buffer.from(`batch-${String(n).padStart(4, '0')}`);
const POINTS = 5;

// Each case: the queue's limits, the receiver's state at each second (one batch is added at
// every second), how long to go on after the last batch, and what must have arrived.
const CASES = [
  {
    name: 'an outage of 30 s loses nothing; the backlog arrives in order once the receiver answers',
    limits: { firstDelay: 1000, maxDelay: 8000 },
    states: [...Array(5).fill('up'), ...Array(30).fill('down'), ...Array(5).fill('up')],
    after: 10000,
    arrived: [...Array(40).keys()],
    dropped: 0,
  },
  {
    name: 'at the bound the oldest batches are dropped and counted; the newest arrive',
    limits: { maxBytes: 10 * 8, firstDelay: 1000, maxDelay: 2000 },
    states: [...Array(2).fill('up'), ...Array(20).fill('down'), 'up'],
    after: 5000,
    // 8 batches fit: the 7 newest of the outage and the one of the second that ends it.
    arrived: [0, 1, ...Array.from({ length: 8 }, (_, i) => 15 + i)],
    dropped: 13 * POINTS,
  },
  {
    name: 'a refused batch is counted and not retried: the next ones are not held behind it',
    limits: {},
    states: ['up', 'refusing', 'up', 'up'],
    after: 1000,
    arrived: [0, 2, 3],
    dropped: 0,
    rejected: POINTS,
  },
];

for (const c of CASES) {
  test(c.name, async () => {
    const clock = standInClock();
    const receiver = standInReceiver(clock);
    const queue = createPushQueue({ send: receiver.send, timers: clock.timers, random: () => 0.5, ...c.limits });
    for (const [second, state] of c.states.entries()) {
      receiver.state = state;
      queue.add(batch(second), POINTS);
      await clock.advance(1000);
    }
    await clock.advance(c.after);
    const arrived = receiver.requests.flat();
    assert.deepStrictEqual(arrived, c.arrived.map((n) => batch(n).toString()));
    const stats = queue.stats();
    assert.strictEqual(stats.dropped, c.dropped);
    assert.strictEqual(stats.rejected, c.rejected || 0);
    assert.strictEqual(stats.queuedBatches, 0);
    assert.strictEqual(stats.sent, c.arrived.length * POINTS);
    await queue.close();
  });
}

test('a backlog goes oldest first in requests of at most maxRequestBytes, one request at a time', async () => {
  const clock = standInClock();
  const receiver = standInReceiver(clock);
  let inFlight = 0;
  let most = 0;
  const send = async (payloads) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    await new Promise((resolve) => setImmediate(resolve));
    inFlight -= 1;
    return receiver.send(payloads);
  };
  const queue = createPushQueue({ send, timers: clock.timers, random: () => 0, maxRequestBytes: 25, firstDelay: 1000 });
  receiver.state = 'down';
  for (let n = 0; n < 7; n += 1) queue.add(batch(n), POINTS);
  await clock.advance(100);
  receiver.state = 'up';
  await clock.advance(1000);
  assert.deepStrictEqual(
    receiver.requests,
    [[0, 1], [2, 3], [4, 5], [6]].map((r) => r.map((n) => batch(n).toString())),
  );
  assert.strictEqual(most, 1);
});

test('the retries wait twice as long each time up to the longest wait, jittered between a half and the whole', async () => {
  for (const [random, share] of [[0, 0.5], [0.999, 0.9995]]) {
    const clock = standInClock();
    const receiver = standInReceiver(clock);
    receiver.state = 'down';
    const queue = createPushQueue({ send: receiver.send, timers: clock.timers, random: () => random, firstDelay: 1000, maxDelay: 16000 });
    queue.add(batch(0), POINTS);
    await clock.advance(200000);
    const waits = receiver.attempts.slice(1).map((at, i) => at - receiver.attempts[i]);
    const full = [1000, 2000, 4000, 8000, 16000, 16000, 16000];
    assert.deepStrictEqual(waits.slice(0, full.length), full.map((ms) => ms * share), `random() = ${random}`);
    // Batches added while backing off wait for the retry: no attempt of their own.
    const before = receiver.attempts.length;
    queue.add(batch(1), POINTS);
    await clock.advance(1);
    assert.strictEqual(receiver.attempts.length, before);
    assert.strictEqual(queue.stats().queuedBatches, 2);
    await queue.close();
    assert.strictEqual(clock.pending(), 0, 'no retry is left scheduled after close');
  }
  assert.strictEqual(retryDelay(100, { firstDelay: 1000, maxDelay: 30000 }, () => 0.5), 30000 * 0.75);
});

test('attempt() sends at once during a back-off and says whether the queue emptied', async () => {
  const clock = standInClock();
  const receiver = standInReceiver(clock);
  receiver.state = 'down';
  const queue = createPushQueue({ send: receiver.send, timers: clock.timers, random: () => 0.5, firstDelay: 60000 });
  queue.add(batch(0), POINTS);
  queue.add(batch(1), POINTS);
  await clock.advance(10);
  assert.strictEqual(await queue.attempt(), false);
  receiver.state = 'up';
  assert.strictEqual(await queue.attempt(), true);
  assert.deepStrictEqual(receiver.requests.flat(), [batch(0).toString(), batch(1).toString()]);
  await queue.close();
});

test('batches in a request when the bound is reached are not dropped: they may yet arrive, and are counted once', async () => {
  const clock = standInClock();
  const receiver = standInReceiver(clock);
  let answer;
  const send = (payloads) => new Promise((resolve) => {
    answer = () => resolve(receiver.send(payloads));
  });
  const queue = createPushQueue({ send, timers: clock.timers, maxBytes: 10 * 3, maxRequestBytes: 10 });
  queue.add(batch(0), POINTS);
  await settle();
  for (let n = 1; n <= 4; n += 1) queue.add(batch(n), POINTS);
  // Batch 0 is out; of the others only the newest fit beside it.
  answer();
  await settle();
  assert.deepStrictEqual(queue.stats().dropped, 2 * POINTS);
  for (let i = 0; i < 2; i += 1) {
    answer();
    await settle();
  }
  assert.deepStrictEqual(receiver.requests.flat(), [0, 3, 4].map((n) => batch(n).toString()));
  const stats = queue.stats();
  assert.strictEqual(stats.sent + stats.dropped, 5 * POINTS);
  await queue.close();
});

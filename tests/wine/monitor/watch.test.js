// monitor.watch(): one sample per interval from the monitor's own loop, ended by break or by the
// signal, one loop per monitor, and a process that exits by itself once its loop is left, also
// when the loop still runs as the process or a worker goes away.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fixturesDir, runInFolder } = require('../support.js');
const { PACKAGE_DIR, monitorModule } = require('./monitor_support.js');

const { EXTENSION_PATH, loadBinary } = require(path.join(PACKAGE_DIR, 'binary.js'));

const MONITOR = JSON.stringify(path.join(PACKAGE_DIR, 'monitor.js'));

test('samples one after another until break; the monitor stays usable and can loop again', async () => {
  const monitor = monitorModule.createMonitor();
  try {
    const seen = [];
    for await (const s of monitor.watch({ interval: 100 })) {
      seen.push(s);
      if (seen.length === 3) break;
    }
    assert.strictEqual(seen.length, 3);
    for (let i = 1; i < seen.length; i++) {
      assert.ok(seen[i].time >= seen[i - 1].time, 'in order');
      assert.ok(seen[i].interval > 0, 'each against the one before');
      assert.ok(typeof seen[i].cpu.usage === 'number');
    }
    assert.ok(monitor.sampleSync().time instanceof Date);
    let again = 0;
    for await (const s of monitor.watch({ interval: 50 })) {
      assert.ok(s.interval > 0);
      if (++again === 2) break;
    }
    assert.strictEqual(again, 2);
  } finally {
    monitor.close();
  }
});

test('the signal ends the loop; a second loop on one monitor is refused while the first runs', async () => {
  const monitor = monitorModule.createMonitor();
  try {
    const controller = new AbortController();
    const first = monitor.watch({ interval: 50, signal: controller.signal });
    const iterator = first[Symbol.asyncIterator]();
    assert.strictEqual((await iterator.next()).done, false);
    await assert.rejects(monitor.watch({ interval: 50 }).next(), { code: 'ERR_NORVANE_WATCH_ACTIVE' });
    const waiting = iterator.next();
    controller.abort();
    const ended = await waiting;
    assert.strictEqual(ended.done, true, 'a waiting next() ends with the loop');
    assert.strictEqual((await iterator.next()).done, true);
    // The loop is gone: another may start.
    const other = monitor.watch({ interval: 50 })[Symbol.asyncIterator]();
    assert.strictEqual((await other.next()).done, false);
    await other.return();
  } finally {
    monitor.close();
  }
});

test('close() ends a running loop', async () => {
  const monitor = monitorModule.createMonitor();
  const iterator = monitor.watch({ interval: 50 })[Symbol.asyncIterator]();
  await iterator.next();
  const waiting = iterator.next();
  monitor.close();
  assert.strictEqual((await waiting).done, true);
});

test('a failed reading rejects the waiting next() and ends the loop (stand-in binding)', async () => {
  let deliver;
  const keepAlive = [];
  class Sampler {
    watchStart(interval, callback) {
      deliver = callback;
    }
    watchStop() {
      deliver = undefined;
    }
    watchKeepAlive(alive) {
      keepAlive.push(alive);
    }
    close() {}
  }
  const monitor = monitorModule.createMonitor({ binding: { Sampler } });
  const iterator = monitor.watch({ interval: 10 })[Symbol.asyncIterator]();
  const first = iterator.next();
  deliver(undefined, { n: 1 });
  assert.deepStrictEqual(await first, { value: { n: 1 }, done: false });
  assert.deepStrictEqual(keepAlive, [true, false], 'kept alive only while a next() waited');
  const second = iterator.next();
  const failure = Object.assign(new Error('no reading'), { code: 'ERR_NORVANE_READING_FAILED' });
  deliver(failure, undefined);
  await assert.rejects(second, { code: 'ERR_NORVANE_READING_FAILED' });
  assert.strictEqual(deliver, undefined, 'the native loop was stopped');
  assert.strictEqual((await iterator.next()).done, true);
});

test('a watch left unread for more than 16 intervals keeps the newest samples, oldest dropped (stand-in binding)', async () => {
  let deliver;
  class Sampler {
    watchStart(interval, callback) {
      deliver = callback;
    }
    watchStop() {}
    watchKeepAlive() {}
    close() {}
  }
  const monitor = monitorModule.createMonitor({ binding: { Sampler } });
  const iterator = monitor.watch({ interval: 10 })[Symbol.asyncIterator]();
  const first = iterator.next();
  deliver(undefined, { n: 0 });
  await first;
  for (let n = 1; n <= 40; n++) deliver(undefined, { n });
  const read = [];
  for (let i = 0; i < 16; i++) read.push((await iterator.next()).value.n);
  assert.deepStrictEqual(read, Array.from({ length: 16 }, (_, i) => 25 + i));
  await iterator.return();
});

// The JavaScript thread stands still (Atomics.wait) while a loop of 1 ms samples on.
function standStill(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

test('a loop stopped while its samples are on their way, and another started: the new one gets only its own', async () => {
  const monitor = monitorModule.createMonitor();
  try {
    const first = monitor.watch({ interval: 1 })[Symbol.asyncIterator]();
    await first.next();
    standStill(300); // the first loop's samples queue up meanwhile
    await first.return();
    const started = Date.now();
    const second = monitor.watch({ interval: 50 })[Symbol.asyncIterator]();
    const { value } = await second.next();
    await second.return();
    assert.ok(value.time.getTime() >= started, `taken ${started - value.time.getTime()} ms before the loop started`);
  } finally {
    monitor.close();
  }
});

test('while the JavaScript thread stands still, the native side keeps only the 16 newest samples', async () => {
  const { Sampler } = loadBinary(EXTENSION_PATH);
  const sampler = new Sampler();
  try {
    const times = [];
    // Held to the end: the native side holds a watch callback weakly.
    const callback = (error, sample) => {
      assert.ifError(error);
      times.push(sample.time.getTime());
    };
    sampler.watchStart(1, callback);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const before = times.length;
    standStill(1500);
    const stillEnded = Date.now();
    // Whatever was taken while it stood still has arrived once one taken after it has.
    for (let wait = 0; !times.some((t) => t > stillEnded); wait++) {
      assert.ok(wait < 1500, 'no sample arrived within 30 s');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    sampler.watchStop();
    assert.strictEqual(typeof callback, 'function');
    const taken = times.slice(before).filter((t) => t <= stillEnded).length;
    // The queue's 16, and one reading that was under way as the thread moved again.
    assert.ok(taken <= 17, `${taken} samples taken while the thread stood still reached it`);
  } finally {
    sampler.close();
  }
});

// An iterator nobody holds any more, run in a node.exe of its own with --expose-gc: its loop ends
// once it is collected, with its monitor (8 such, each with the monitor's sampling thread: the
// process's thread count comes back) or without it (the kept monitor's later samples cover the
// whole time since the one before, which a loop still sampling would cut short).
const ABANDONED = `
  const fs = require('fs');
  const { createMonitor } = require(${MONITOR});
  const { ownFigures } = require(${JSON.stringify(path.join(fixturesDir, 'reliability', 'own_figures_fixture.node'))});
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function abandon(monitor, registry) {
    const iterator = monitor.watch({ interval: 5 })[Symbol.asyncIterator]();
    if (registry) registry.register(iterator, 0);
    await iterator.next();
  }
  (async () => {
    createMonitor().close();
    const before = ownFigures().threads;
    for (let i = 0; i < 8; i++) await abandon(createMonitor());
    const running = ownFigures().threads;
    let after = running;
    for (let round = 0; round < 300 && after > before; round++) {
      global.gc();
      await sleep(20);
      after = ownFigures().threads;
    }
    const kept = createMonitor();
    let collected = false;
    // Held by the global object: a registry that is itself collected calls nobody back.
    globalThis.registry = new FinalizationRegistry(() => { collected = true; });
    await abandon(kept, globalThis.registry);
    for (let round = 0; round < 300 && !collected; round++) {
      global.gc();
      await sleep(20);
    }
    await sleep(200); // the loop's next sample finds its callback gone
    await kept.sample();
    await sleep(500);
    const later = await kept.sample();
    const again = kept.watch({ interval: 5 })[Symbol.asyncIterator]();
    await again.next();
    await again.return();
    kept.close();
    fs.writeFileSync(process.argv[2], JSON.stringify({ before, running, after, collected, interval: later.interval }));
  })();`;

test('an abandoned iterator is collected and its loop ends, with its monitor or without', () => {
  const r = runInFolder(
    process.execPath,
    (dir) => {
      fs.writeFileSync(path.join(dir, 'child.js'), ABANDONED);
      return ['--expose-gc', path.join(dir, 'child.js'), path.join(dir, 'out.json')];
    },
    { timeout: 120000, files: ['out.json'] },
  );
  assert.ifError(r.error);
  assert.strictEqual(r.status, 0, r.stderr);
  const seen = JSON.parse(r.files['out.json']);
  assert.ok(seen.running >= seen.before + 8, `8 loops ran: ${JSON.stringify(seen)}`);
  assert.ok(seen.after <= seen.before, `their threads ended: ${JSON.stringify(seen)}`);
  assert.ok(seen.collected, 'the iterator of the kept monitor was collected');
  assert.ok(seen.interval >= 0.4, `the kept monitor's loop ended: a later sample covers ${seen.interval} s`);
});

// Each script runs in a node.exe of its own and writes what it saw to out.txt; a script that does
// not end by itself is killed after the timeout and fails.
const SCRIPTS = {
  'the loop keeps the process alive while it is iterated, and the process ends once it is left': `
    const { createMonitor } = require(${MONITOR});
    (async () => {
      let n = 0;
      for await (const s of createMonitor().watch({ interval: 200 })) if (++n === 3) break;
      require('fs').writeFileSync(process.argv[2], 'samples ' + n);
    })();`,
  'a loop abandoned without break does not keep the process alive': `
    const { createMonitor } = require(${MONITOR});
    (async () => {
      const it = createMonitor().watch({ interval: 50 })[Symbol.asyncIterator]();
      await it.next();
      require('fs').writeFileSync(process.argv[2], 'samples 1');
    })();`,
  'process.exit() while a loop runs and a sample is pending': `
    const { createMonitor } = require(${MONITOR});
    const m = createMonitor();
    (async () => {
      for await (const s of m.watch({ interval: 20 })) {
        m.sample();
        require('fs').writeFileSync(process.argv[2], 'samples 1');
        process.exit(0);
      }
    })();`,
  'a worker with a running loop terminated: its environment goes, the process carries on': `
    const { Worker } = require('worker_threads');
    const source = \`
      const { createMonitor } = require(${JSON.stringify(MONITOR).slice(1, -1)});
      const { parentPort } = require('worker_threads');
      (async () => { for await (const s of createMonitor().watch({ interval: 20 })) parentPort.postMessage('sample'); })();\`;
    (async () => {
      for (let round = 0; round < 3; round++) {
        const w = new Worker(source, { eval: true });
        await new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); });
        await w.terminate();
      }
      require('fs').writeFileSync(process.argv[2], 'samples 1');
    })();`,
};

for (const [name, source] of Object.entries(SCRIPTS)) {
  test(name, () => {
    const r = runInFolder(
      process.execPath,
      (dir) => {
        fs.writeFileSync(path.join(dir, 'child.js'), source);
        return [path.join(dir, 'child.js'), path.join(dir, 'out.txt')];
      },
      { timeout: 60000, files: ['out.txt'] },
    );
    assert.ifError(r.error);
    assert.strictEqual(r.status, 0, r.stderr);
    assert.match(r.files['out.txt'] ?? '', name.startsWith('the loop keeps') ? /^samples 3$/ : /^samples 1$/);
  });
}

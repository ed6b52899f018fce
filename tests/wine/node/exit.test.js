// process.exit() on the main thread while worker threads are inside native calls. Node stops the
// workers one after the other and waits for each. A worker notices that it is being stopped only
// at one of V8's interrupt checks, and a loop that does nothing but call one long native function
// runs so little JavaScript that it reaches none of its own; it is stopped when V8 next interrupts
// the thread for another reason (a scheduled garbage collection of the worker's heap, seconds
// later). Workers asked to stop after that moment wait for the next interrupt, which need not come,
// so the process waits for ever. An addon whose only function is Sleep(200) behaves exactly like
// the module's windowed functions, which shows that the wait is the host's (Node 20.20.2 on Linux
// with the same ten-line addon does the same), and stopping every worker at once before exiting
// avoids it. Every child is stopped after its time limit and checked gone.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { addonPath, fixturesDir } = require('../support.js');

const sleepFixture = path.join(fixturesDir, 'node', 'sleep_fixture.node');

// The child: `workers` workers that each load `addon` and call `fn` in a loop that does nothing
// else; once all are looping (and 400 ms more), exit with 7, after stopping every worker at once
// when `stopFirst`.
const CHILD = `
'use strict';
const { Worker } = require('node:worker_threads');
const [addon, fn, count, stopFirst] = process.argv.slice(2);
const workers = [];
let looping = 0;
for (let i = 0; i < Number(count); i++) {
  const w = new Worker(
    \`const { parentPort } = require('node:worker_threads');
     const a = require(\${JSON.stringify(addon)});
     parentPort.postMessage('looping');
     for (;;) a[\${JSON.stringify(fn)}]();\`,
    { eval: true });
  w.once('message', () => {
    if (++looping < workers.length) return;
    setTimeout(async () => {
      if (stopFirst === 'yes') await Promise.all(workers.map((x) => x.terminate()));
      process.exit(7);
    }, 400);
  });
  workers.push(w);
}
`;

let script;
const children = new Set();
test.before(() => {
  script = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-exit-')), 'child.js');
  fs.writeFileSync(script, CHILD);
});
// Also when a case fails or is cancelled: no child outlives the suite.
test.after(() => {
  for (const child of children) child.kill();
  fs.rmSync(path.dirname(script), { recursive: true, force: true });
});

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Runs the child and resolves with its exit code, or with 'still running' when it was stopped
// after `limitMs`; in both cases the process is gone by then.
function runChild({ addon, fn, workers, stopFirst }, limitMs) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [script, addon, fn, String(workers), stopFirst ? 'yes' : 'no'], {
      stdio: 'ignore',
      windowsHide: true,
    });
    children.add(child);
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill();
    }, limitMs);
    child.once('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      children.delete(child);
      if (isRunning(child.pid)) reject(new Error(`child ${child.pid} still exists after its exit`));
      else resolve(timedOut ? 'still running' : code);
    });
  });
}

// A child expected to stay is stopped after HANG_MS; one expected to exit has up to EXIT_MS, since
// it ends only at the worker's next collection.
const HANG_MS = 12000;
const EXIT_MS = 40000;
const CASES = [
  // One worker: stopped at the next interrupt check, so the exit comes, if a few seconds late.
  { what: 'the sleeping fixture, one worker', addon: sleepFixture, fn: 'sleep200', workers: 1, expected: 7 },
  { what: 'getCpuInfo, one worker', addon: addonPath, fn: 'getCpuInfo', workers: 1, expected: 7 },
  // Several workers: the later ones are never stopped.
  { what: 'the sleeping fixture, four workers', addon: sleepFixture, fn: 'sleep200', workers: 4, expected: 'still running' },
  { what: 'getCpuInfo, four workers', addon: addonPath, fn: 'getCpuInfo', workers: 4, expected: 'still running' },
  { what: 'getCurrentNetwork, four workers', addon: addonPath, fn: 'getCurrentNetwork', workers: 4, expected: 'still running' },
  // Stopping them all at once first: each is asked before any has ended.
  { what: 'the sleeping fixture, four workers stopped first', addon: sleepFixture, fn: 'sleep200', workers: 4, stopFirst: true, expected: 7 },
  { what: 'getCpuInfo, four workers stopped first', addon: addonPath, fn: 'getCpuInfo', workers: 4, stopFirst: true, expected: 7 },
];

test('process.exit(7) while workers loop over one long native call', { concurrency: true }, async (t) => {
  await Promise.all(
    CASES.map((c) =>
      t.test(`${c.what}: ${c.expected === 7 ? 'exits with 7' : `still running after ${HANG_MS} ms`}`, async () => {
        assert.strictEqual(await runChild(c, c.expected === 7 ? EXIT_MS : HANG_MS), c.expected);
      }),
    ),
  );
});

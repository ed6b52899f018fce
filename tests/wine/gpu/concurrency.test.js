// getGpuInfo called from many worker threads at once, alone and mixed with the other functions.
// Wine's in-process WMI provider corrupts its heap when two queries overlap; the loops run in a
// child node.exe with Wine's heap checks on (WINEDEBUG=warn+heap), which make a corruption fault
// at the first bad access, so that an overlap kills the child instead of passing by luck.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { addonPath, runInFolder } = require('../support.js');
// The soak's record checks, which its own suite tests against broken records.
const CHECKS = path.join(__dirname, '..', 'reliability', 'records.js');
const { check } = require(CHECKS);

const WORKERS = 8;
const GPU_CALLS = 300;
// Every function but getGpuInfo, with its argument, for the mixed loop.
const OTHERS = [
  ['getHostInfo'],
  ['getNetworkInfo'],
  ['getCurrentNetwork'],
  ['getProcessInfo', 'PID'],
  ['getCurrentProcessInfo'],
  ['getCpuInfo'],
  ['getMemoryInfo'],
  ['getDiskInfo'],
];

// The child: a reference row from the main thread, then `workers` workers that each load the
// addon and call getGpuInfo `gpuCalls` times, calling the next of `others` after every
// `othersEvery` GPU calls. Each worker reports its call counts and the first problems it saw; the
// child writes them to `out` and ends by itself once the workers have ended.
const CHILD = `
'use strict';
const fs = require('node:fs');
const { Worker } = require('node:worker_threads');
const [addonPath, checksPath, out, plan] = process.argv.slice(2);
const { workers, gpuCalls, others, othersEvery } = JSON.parse(plan);
const reference = require(addonPath).getGpuInfo();
const body = \`
  const { parentPort, workerData } = require('node:worker_threads');
  const { check } = require(workerData.checksPath);
  const addon = require(workerData.addonPath);
  const seen = { gpu: 0, others: 0, problems: [] };
  const note = (what) => { if (seen.problems.length < 5) seen.problems.push(what); };
  const same = JSON.stringify(workerData.reference);
  for (let i = 0; i < workerData.gpuCalls; i++) {
    const gpu = addon.getGpuInfo();
    seen.gpu++;
    if (JSON.stringify(gpu) !== same) note('getGpuInfo gave ' + JSON.stringify(gpu));
    if (workerData.others.length > 0 && (i + 1) % workerData.othersEvery === 0) {
      const [name, arg] = workerData.others[(workerData.index + seen.others) % workerData.others.length];
      const args = arg === 'PID' ? [process.pid] : [];
      check(name, addon[name](...args)).forEach(note);
      seen.others++;
    }
  }
  parentPort.postMessage(seen);\`;
const reports = [];
for (let index = 0; index < workers; index++) {
  const w = new Worker(body, {
    eval: true,
    workerData: { addonPath, checksPath, reference, gpuCalls, others, othersEvery, index },
  });
  w.on('message', (seen) => reports.push(seen));
  w.on('error', (e) => reports.push({ gpu: 0, others: 0, problems: ['worker failed: ' + e] }));
}
process.on('exit', () => fs.writeFileSync(out, JSON.stringify({ reference, reports })));
`;

// Runs the child with Wine's heap checks and returns its exit and what it wrote.
function runLoops(plan) {
  const r = runInFolder(
    process.execPath,
    (dir) => {
      const script = path.join(dir, 'child.js');
      fs.writeFileSync(script, CHILD);
      return [script, addonPath, CHECKS, path.join(dir, 'out.json'), JSON.stringify(plan)];
    },
    { env: { WINEDEBUG: 'warn+heap' }, timeout: 150000, files: ['out.json'] },
  );
  const written = r.files['out.json'] === undefined ? null : JSON.parse(r.files['out.json']);
  return { status: r.status, signal: r.signal, error: r.error, stderr: r.stderr, written };
}

function assertAllCallsValid(run, plan) {
  assert.strictEqual(run.error, undefined, String(run.error));
  assert.strictEqual(run.signal, null, 'the child was stopped after its time limit');
  // Wine's "unhandled page fault" ends the process with a non-zero status and writes nothing.
  assert.strictEqual(run.status, 0, `the child ended with status ${run.status}; its stderr: ${run.stderr}`);
  const { reference, reports } = run.written;
  assert.deepStrictEqual(check('getGpuInfo', reference), []);
  assert.notStrictEqual(reference, null, 'Wine always has a video controller row');
  assert.strictEqual(reports.length, plan.workers);
  for (const seen of reports) {
    assert.deepStrictEqual(seen.problems, []);
    assert.strictEqual(seen.gpu, plan.gpuCalls);
    const expectedOthers = plan.others.length > 0 ? Math.floor(plan.gpuCalls / plan.othersEvery) : 0;
    assert.strictEqual(seen.others, expectedOthers);
  }
}

test(`${WORKERS} workers calling getGpuInfo ${GPU_CALLS} times each: every row whole, exit 0`, () => {
  const plan = { workers: WORKERS, gpuCalls: GPU_CALLS, others: [], othersEvery: 1 };
  assertAllCallsValid(runLoops(plan), plan);
});

test(`${WORKERS} workers calling getGpuInfo with every other function between: every record valid, exit 0`, () => {
  // One other call after every tenth GPU call: 30 per worker, each function about 30 times in all.
  const plan = { workers: WORKERS, gpuCalls: GPU_CALLS, others: OTHERS, othersEvery: 10 };
  assertAllCallsValid(runLoops(plan), plan);
});

// The short soak (soak.js for 10 s; `npm run soak` runs it for 60 s): the main thread and 8
// workers calling all nine functions at once, in a node.exe of its own so that a crash is an
// exit code here. No crash, no error, every record valid, every function called on every thread;
// beside them a monitor's watch loop with sample() calls, every sample valid.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { runInFolder } = require('../support.js');

const SECONDS = 10;

test(`${SECONDS} s of all nine functions on the main thread and 8 workers`, (t) => {
  const r = runInFolder(
    process.execPath,
    (dir) => ['--expose-gc', path.join(__dirname, 'soak.js'), '--seconds', String(SECONDS), '--json', path.join(dir, 'report.json')],
    { timeout: (SECONDS + 120) * 1000, files: ['report.json'] },
  );
  assert.ifError(r.error);
  // The report is written last: without it the process died (a crash under Wine ends with an
  // exception code such as 3221225477 as its status).
  assert.ok(r.files['report.json'] !== undefined, `no report; node.exe ended with ${r.status ?? r.signal}: ${r.stderr}`);
  const report = JSON.parse(r.files['report.json']);
  const mb = (bytes) => (bytes / 1048576).toFixed(2);
  const { start, end } = report.memory;
  t.diagnostic(
    `memory at start: private ${mb(start.privateBytes)} MB, heap ${mb(start.heapBusy)} MB; ` +
      `at end: private ${mb(end.privateBytes)} MB, heap ${mb(end.heapBusy)} MB`,
  );
  for (const [name, f] of Object.entries(report.perFunction)) {
    t.diagnostic(`${name}: ${f.calls} calls on ${f.threads} threads, ${f.invalid} invalid, ${f.errors} errors`);
  }
  assert.deepStrictEqual(report.problems, []);
  assert.strictEqual(report.threads, 9);
  for (const [name, f] of Object.entries(report.perFunction)) {
    assert.deepStrictEqual({ name, threads: f.threads, invalid: f.invalid, errors: f.errors }, {
      name,
      threads: 9,
      invalid: 0,
      errors: 0,
    });
  }
  const m = report.monitor;
  t.diagnostic(`monitor: ${m.watched} watch samples, ${m.sampled} sample() calls, ${m.invalid} invalid, ${m.errors} errors`);
  assert.deepStrictEqual({ invalid: m.invalid, errors: m.errors }, { invalid: 0, errors: 0 });
  assert.ok(m.watched > 0 && m.sampled === m.watched, `${m.watched} watched, ${m.sampled} sampled`);
  assert.strictEqual(r.status, 0, r.stderr);
});

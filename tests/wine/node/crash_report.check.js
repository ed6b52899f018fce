// Run by crash_report.driver.sh: a test file whose tests all pass while a Wine process of the run
// crashes, so that only the crash can fail it. NORVANE_CRASH_MODE picks the process:
//   helper  a child node.exe the test starts faults, and the test does not look at its status;
//   exit    this node.exe faults on its way out, after its summary.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { fixturesDir } = require('../support.js');

const fixture = path.join(fixturesDir, 'node', 'crash_fixture.node');
const mode = process.env.NORVANE_CRASH_MODE;

test('the crash comes from the fixture, not from this test', () => {
  if (mode === 'helper') {
    const script = `require(${JSON.stringify(fixture)}).readAddress8()`;
    const r = spawnSync(process.execPath, ['-e', script], { stdio: 'ignore', windowsHide: true });
    // Whatever the helper's status, the test passes: only the run's crash report can tell.
    assert.notStrictEqual(r.status, 0);
  } else {
    assert.strictEqual(mode, 'exit');
    const { readAddress8 } = require(fixture);
    process.on('exit', () => readAddress8());
  }
});

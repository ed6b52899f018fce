// The process table of the process and disk collectors, run on its own by a test program: the
// refresh of every process (as the disk information samples it) and of a list of identifiers (as
// the process information does), while processes of the program's own start and end in between.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixturesDir, runInFolder } = require('../support.js');

test('the process table follows processes that start and end between refreshes', () => {
  const exe = path.join(fixturesDir, 'host_processor', 'process_table_probe.exe');
  const r = runInFolder(exe, [], { timeout: 60000 });
  assert.ifError(r.error);
  const lines = r.stdout.split(/\r?\n/).filter(Boolean);
  const failed = lines.filter((line) => line.startsWith('fail '));
  assert.deepStrictEqual(failed, []);
  // Every check ran and the program ended by itself.
  assert.strictEqual(lines[lines.length - 1], '0 failed', lines.join('\n'));
  assert.strictEqual(r.status, 0, r.stderr);
  for (const what of [
    'own entry named by its file',
    'child in the table',
    'ended process leaves the table',
    'new process enters the table',
    'process outside the list left as it is',
    'ended process of the list leaves the table',
  ]) {
    assert.ok(lines.includes(`ok ${what}`), `${what}: ${lines.join('\n')}`);
  }
});

// Run by desktop.driver.sh in a prefix whose desktop has closed: this test file's process starts
// a program that asks for the desktop window with its standard streams inherited, so that a
// desktop Wine starts for it would be handed the pipe the node.exe --test runner reads.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');

test('a program of the test that asks for the desktop window gets one', () => {
  // rundll32 calls GetDesktopWindow, which under Wine starts explorer.exe /desktop if need be.
  const r = spawnSync('C:\\windows\\system32\\rundll32.exe', ['user32.dll,GetDesktopWindow'], {
    stdio: 'inherit',
    timeout: 60000,
  });
  assert.strictEqual(r.error, undefined);
  assert.strictEqual(r.status, 0);
});

// Run by command_linux.driver.sh with the Linux node: the command as its own process on a platform
// the package refuses.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const CLI = path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'cli.js');
const { version } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'package.json'));

function run(...args) {
  const r = spawnSync(process.execPath, [CLI, ...args], { encoding: 'utf8', timeout: 30000 });
  assert.ifError(r.error);
  return { code: r.status, stdout: r.stdout, stderr: r.stderr };
}

test('collecting on another platform: the entry says which platform is supported, exit 1, one line', () => {
  // The entry's own message, on one line: the platform found and the one supported, with the
  // command's name once.
  const message = new RegExp(`^norvane supports only [^\\n]*win32-x64[^\\n]*${process.platform}-${process.arch}[^\\n]*\\n$`);
  for (const args of [[], ['--json'], ['--watch', '1', '--count', '2'], ['serve', '--port', '0']]) {
    const { code, stdout, stderr } = run(...args);
    assert.strictEqual(code, 1, args.join(' '));
    assert.strictEqual(stdout, '', args.join(' '));
    assert.match(stderr, message, args.join(' '));
  }
});

test('the usage, the version and a bad command line need no binary', () => {
  const help = run('--help');
  assert.strictEqual(help.code, 0);
  assert.match(help.stdout, /^Usage: norvane /);
  assert.deepStrictEqual(run('--version'), { code: 0, stdout: `${version}\n`, stderr: '' });
  const bad = run('--only', 'cpus');
  assert.strictEqual(bad.code, 2);
  assert.match(bad.stderr, /^norvane: --only takes host,cpu,memory,disk,network,gpu,process; not 'cpus'\n\nUsage: /);
});

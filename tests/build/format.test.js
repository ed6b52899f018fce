// All C++ of the project follows .clang-format, so that diffs carry changes, not layout.
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');

test('every C++ file is formatted with the project style', () => {
  const files = execFileSync('git', ['ls-files', '*.cpp', '*.h'], { cwd: root, encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);
  assert.ok(files.length > 0);
  const r = spawnSync('clang-format', ['--dry-run', '--Werror', ...files], { cwd: root, encoding: 'utf8' });
  assert.ifError(r.error);
  const offenders = [...new Set([...r.stderr.matchAll(/^(\S+?):\d+:\d+: error/gm)].map((m) => m[1]))];
  assert.deepStrictEqual(offenders, [], 'run clang-format -i on these files');
  assert.strictEqual(r.status, 0, r.stderr.slice(0, 2000));
});

// Run by e2e.driver.sh with Linux's node, after it packed the tarball and installed it into a
// fresh project: the tarball's contents, and the user's script in node.exe under Wine (records,
// both entries, ES module named imports) and on Linux (the platform error).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { NAMES, assertRecord } = require('./package_support.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const tarball = process.env.E2E_TARBALL;
const project = process.env.E2E_PROJECT;

// Everything the tarball may hold: the binary, the JavaScript entries (the library, its Promise
// form, the command and the metrics) with their shared modules and worker, the types, README,
// licence and manifest.
const EXPECTED_FILES = [
  'LICENSE',
  'README.md',
  'abort_signal.js',
  'binary.js',
  'cli.js',
  'cli_args.js',
  'figures.js',
  'format.js',
  'history_ring.js',
  'http_send.js',
  'index.d.mts',
  'index.d.ts',
  'index.js',
  'index.mjs',
  'live.js',
  'live_page.js',
  'live_view.js',
  'metrics_reading.js',
  'monitor.d.mts',
  'monitor.d.ts',
  'monitor.js',
  'monitor.mjs',
  'opentelemetry.d.ts',
  'opentelemetry.js',
  'otlp_encode.js',
  'package.json',
  'prebuilds/win32-x64/norvane.node',
  'prebuilds/win32-x64/norvane_ext.node',
  'prometheus.d.ts',
  'prometheus.js',
  'promises.d.mts',
  'promises.d.ts',
  'promises.js',
  'promises.mjs',
  'push.d.ts',
  'push.js',
  'push_command.js',
  'push_queue.js',
  'push_spool.js',
  'report.js',
  'sample_parts.js',
  'serve.js',
  'serve_connections.js',
  'top.js',
  'top_keys.js',
  'top_view.js',
  'units.js',
  'watch_records.js',
];

// The node.exe lines the installed package is run in, and the Wine they run under.
const NODES = process.env.E2E_NODES.split(' ');
const WINE_NAME = `Wine ${process.env.NORVANE_WINE}`;

function wineNode(version, ...args) {
  const r = spawnSync('bash', [path.join(ROOT, 'scripts', 'wine-node.sh'), '--node', version, '--own-prefix', '--', ...args], {
    cwd: project,
    encoding: 'utf8',
    timeout: 120000,
  });
  assert.strictEqual(r.status, 0, `node.exe ${args.join(' ')} failed: ${r.stderr}`);
  const revive = (key, v) => (v && typeof v === 'object' && Object.keys(v).join() === 'date' ? new Date(v.date) : v);
  return JSON.parse(r.stdout.trim().split('\n').pop(), revive);
}

test('the tarball holds the binary, the entries, the types, README and licence, nothing else', (t) => {
  assert.ok(tarball && fs.existsSync(tarball), 'the driver packed a tarball');
  const listed = execFileSync('tar', ['tzf', tarball], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean)
    .map((f) => f.replace(/^package\//, ''))
    .sort();
  assert.deepStrictEqual(listed, EXPECTED_FILES);
  const size = fs.statSync(tarball).size;
  t.diagnostic(`tarball ${path.basename(tarball)}: ${size} bytes (${(size / 1024).toFixed(0)} KiB), ${listed.length} files`);
  // The installed copy is the tarball's content.
  const installed = path.join(project, 'node_modules', 'norvane');
  for (const f of EXPECTED_FILES) assert.ok(fs.existsSync(path.join(installed, f)), `installed ${f}`);
  const binary = fs.statSync(path.join(installed, 'prebuilds/win32-x64/norvane.node')).size;
  t.diagnostic(`installed binary: ${binary} bytes`);
  assert.ok(binary < 2 * 1024 * 1024, 'the binary is the stripped one');
});

test('the manifest: exports, types, engines, os and cpu, no install script', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(project, 'node_modules', 'norvane', 'package.json'), 'utf8'));
  assert.strictEqual(manifest.private, undefined);
  assert.deepStrictEqual(Object.keys(manifest.exports), ['.', './promises', './prometheus', './monitor', './opentelemetry', './push', './package.json']);
  // The peers are optional: only the metric modules need them.
  assert.deepStrictEqual(manifest.peerDependenciesMeta, { 'prom-client': { optional: true }, '@opentelemetry/api': { optional: true } });
  assert.strictEqual(manifest.types, './index.d.ts');
  // The lines it names are checked against those the suites run (tests/build/compatibility.test.js);
  // here, that the installed manifest says what the package folder's does.
  const source = JSON.parse(fs.readFileSync(path.join(ROOT, 'npm', 'norvane', 'package.json'), 'utf8'));
  assert.strictEqual(manifest.engines.node, source.engines.node);
  assert.match(manifest.engines.node, /\^24\b/);
  assert.deepStrictEqual([manifest.os, manifest.cpu], [['win32'], ['x64']]);
  const scripts = manifest.scripts || {};
  for (const hook of ['preinstall', 'install', 'postinstall', 'prepare']) assert.ok(!(hook in scripts), hook);
  assert.ok(!fs.existsSync(path.join(project, 'node_modules', 'norvane', 'binding.gyp')), 'no binding.gyp');
});

for (const version of NODES) {
  test(`in node.exe ${version} under ${WINE_NAME}, require('norvane') and require('norvane/promises') give the records`, () => {
    const r = wineNode(version, path.join(project, 'use.js'));
    assert.strictEqual(r.ok, true, JSON.stringify(r));
    assert.deepStrictEqual(r.names, NAMES);
    assert.deepStrictEqual(r.promiseNames, [...NAMES, 'close', 'createPromiseApi']);
    NAMES.forEach((name, i) => {
      assertRecord(name, r.sync[i]);
      assertRecord(name, r.promised[i]);
    });
    assert.strictEqual(r.sync[0].osName, 'Windows');
    assert.deepStrictEqual(r.rejection.code, 'NumberExpected');
    // Loaded from the installed package, not from the repository.
    for (const file of r.resolved) assert.match(file, /node_modules\\norvane\\(index|promises)\.js$/);
  });

  test(`in node.exe ${version} under ${WINE_NAME}, an ES module imports named functions of both entries`, () => {
    const r = wineNode(version, path.join(project, 'use.mjs'));
    assert.strictEqual(r.ok, true);
    assertRecord('getHostInfo', r.host);
    assertRecord('getMemoryInfo', r.memory);
    assertRecord('getCpuInfo', r.cpu);
    assert.strictEqual(r.rejection.code, 'NumberExpected');
  });
}

test('on Linux, both entries throw the platform error', () => {
  const r = spawnSync(process.execPath, [path.join(project, 'use.js')], { cwd: project, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout.trim());
  for (const e of [out, out.promises]) {
    assert.strictEqual(e.ok, false);
    assert.strictEqual(e.code, 'ERR_NORVANE_UNSUPPORTED_PLATFORM');
    assert.ok(e.message.includes(`${process.platform}-${process.arch}`), e.message);
    assert.ok(e.message.includes('win32-x64'), e.message);
  }
  assert.match(out.version, /^\d+\.\d+\.\d+/);
});

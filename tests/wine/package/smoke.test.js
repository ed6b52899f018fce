// The one binary in the node.exe running this suite (also run under every supported version:
// NODE_LINE_SUITES in scripts/test.sh): every function, synchronous and Promise form, from
// CommonJS and from an ES module, with each record's properties in order.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { PACKAGE_DIR, NAMES, assertRecord, argumentsOf } = require('./package_support.js');

test(`node.exe ${process.version} loads the package and its binary`, async () => {
  const norvane = require(PACKAGE_DIR);
  assert.deepStrictEqual(Object.keys(norvane), NAMES);
  const esm = await import(pathToFileURL(path.join(PACKAGE_DIR, 'index.mjs')));
  assert.strictEqual(esm.getHostInfo, norvane.getHostInfo);
});

test('every function, synchronous', () => {
  const norvane = require(PACKAGE_DIR);
  for (const name of NAMES) assertRecord(name, norvane[name](...argumentsOf(name)));
  assert.throws(() => norvane.getProcessInfo('x'), (e) => e.code === 'NumberExpected');
});

test('every function, Promise form, all at once', async () => {
  const promises = require(path.join(PACKAGE_DIR, 'promises.js'));
  assert.deepStrictEqual(Object.keys(promises), [...NAMES, 'close', 'createPromiseApi']);
  const records = await Promise.all(NAMES.map((name) => promises[name](...argumentsOf(name))));
  records.forEach((record, i) => assertRecord(NAMES[i], record));
  await assert.rejects(promises.getProcessInfo('x'), (e) => e.code === 'NumberExpected');
});

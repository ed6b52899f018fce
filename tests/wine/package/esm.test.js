// import 'norvane' and 'norvane/promises': named exports for each of the nine functions and the
// CommonJS object as the default export, the very same function objects, so that both module
// systems share one binary (and one close() for the calls in flight).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { PACKAGE_DIR, NAMES, assertRecord } = require('./package_support.js');

const cases = [
  ['norvane', 'index.mjs', 'index.js', NAMES],
  ['norvane/promises', 'promises.mjs', 'promises.js', [...NAMES, 'close', 'createPromiseApi']],
];

for (const [what, esmFile, cjsFile, names] of cases) {
  test(`${what}: named exports and a default export, the CommonJS functions themselves`, async () => {
    const esm = await import(pathToFileURL(path.join(PACKAGE_DIR, esmFile)));
    const cjs = require(path.join(PACKAGE_DIR, cjsFile));
    assert.deepStrictEqual(Object.keys(esm).sort(), [...names, 'default'].sort());
    assert.strictEqual(esm.default, cjs);
    for (const name of names) assert.strictEqual(esm[name], cjs[name], name);
  });
}

test('the ES module forms give the records', async () => {
  const { getHostInfo, getMemoryInfo } = await import(pathToFileURL(path.join(PACKAGE_DIR, 'index.mjs')));
  const promises = await import(pathToFileURL(path.join(PACKAGE_DIR, 'promises.mjs')));
  assertRecord('getHostInfo', getHostInfo());
  assertRecord('getMemoryInfo', getMemoryInfo());
  assertRecord('getDiskInfo', await promises.getDiskInfo());
  await assert.rejects(promises.getProcessInfo('x'), (e) => e.code === 'NumberExpected');
});

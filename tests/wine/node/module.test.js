// The module as JavaScript sees it: its exports, their names, and the error convention.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { EXPORT_ORDER, loadAddon, inWorker } = require('../support.js');

test('the module has exactly the nine functions, in export order, each named as exported', () => {
  const addon = loadAddon();
  assert.deepStrictEqual(Object.keys(addon), EXPORT_ORDER);
  assert.deepStrictEqual(Object.getOwnPropertyNames(addon), EXPORT_ORDER);
  for (const name of EXPORT_ORDER) {
    assert.strictEqual(typeof addon[name], 'function', name);
    assert.strictEqual(addon[name].name, name);
  }
});

test('a throwing setter on Object.prototype for a property name: the call throws that exception', () => {
  const addon = loadAddon();
  const marker = new Error('setter ran');
  Object.defineProperty(Object.prototype, 'osVersion', {
    configurable: true,
    set() {
      throw marker;
    },
  });
  try {
    assert.throws(() => addon.getHostInfo(), (e) => e === marker);
  } finally {
    delete Object.prototype.osVersion;
  }
  // The module is not left in a broken state.
  assert.strictEqual(typeof addon.getHostInfo().osVersion, 'string');
});

test('a setter that does not throw is called and the call still returns its object', () => {
  const addon = loadAddon();
  const seen = [];
  Object.defineProperty(Object.prototype, 'arch', {
    configurable: true,
    set(v) {
      seen.push(v);
    },
  });
  try {
    const info = addon.getHostInfo();
    // [[Set]] semantics: the inherited setter takes the value and no own property is made.
    assert.strictEqual(Object.prototype.hasOwnProperty.call(info, 'arch'), false);
    assert.deepStrictEqual(seen, ['x86_64']);
  } finally {
    delete Object.prototype.arch;
  }
});

test('loading the module again in a worker thread gives it its own functions', async () => {
  const result = await inWorker('return { keys: Object.keys(addon), os: addon.getHostInfo().osName };');
  assert.deepStrictEqual(result.keys, EXPORT_ORDER);
  assert.strictEqual(result.os, 'Windows');
});

// Conversion rules that real records cannot reach on demand, through a test-only addon that
// converts fixed records with the module's own converter.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixturesDir } = require('../support.js');

const fixture = require(path.join(fixturesDir, 'norvane_convert_fixture.node'));
const ALL = ['text', 'number', 'maybeNumber', 'maybeCount', 'small', 'when', 'items'];

test('NaN, absent optionals, an empty list and the 1970 date', () => {
  const v = fixture.edgeValues();
  assert.deepStrictEqual(Object.keys(v), ['text', 'number', 'small', 'when', 'items']);
  assert.ok(Number.isNaN(v.number));
  assert.ok(!('maybeNumber' in v) && !('maybeCount' in v));
  assert.strictEqual(v.text, '');
  assert.strictEqual(v.small, 255);
  assert.ok(v.when instanceof Date);
  assert.strictEqual(v.when.getTime(), 0);
  assert.ok(Array.isArray(v.items));
  assert.strictEqual(v.items.length, 0);
});

test('long non-ASCII text, present optionals, nested records and a sub-millisecond fraction', () => {
  const v = fixture.fullValues();
  assert.deepStrictEqual(Object.keys(v), ALL);
  assert.strictEqual(v.text, 'Grüße, 世界 🌍 '.repeat(1000));
  assert.strictEqual(v.number, -Infinity);
  assert.strictEqual(v.maybeNumber, 0.5);
  assert.strictEqual(v.maybeCount, 4294967295);
  assert.strictEqual(v.when.getTime(), Date.UTC(2024, 9, 4, 1, 2, 3));
  assert.deepStrictEqual(v.items, [
    { label: 'first', count: 1 },
    { label: 'zweite', count: 2 },
  ]);
  assert.notStrictEqual(v.items[0], fixture.fullValues().items[0]);
});

test('date fractions are truncated to milliseconds, also before 1970', () => {
  assert.strictEqual(fixture.dates().when.getTime(), -877);
});

test('an absent record is null; lists keep their order', () => {
  assert.strictEqual(fixture.absent(), null);
  assert.deepStrictEqual(fixture.list().map((i) => i.label), ['a', 'b', 'c']);
  assert.deepStrictEqual(fixture.emptyList(), []);
});

test('a throwing setter on a nested record property ends the conversion with its exception', () => {
  const marker = new Error('label setter');
  Object.defineProperty(Object.prototype, 'label', {
    configurable: true,
    set() {
      throw marker;
    },
  });
  try {
    assert.throws(() => fixture.fullValues(), (e) => e === marker);
    assert.throws(() => fixture.list(), (e) => e === marker);
  } finally {
    delete Object.prototype.label;
  }
});

test('a throwing element setter on Array.prototype: napi_set_element fails and its exception wins', () => {
  const marker = new Error('element setter');
  Object.defineProperty(Array.prototype, '1', {
    configurable: true,
    set() {
      throw marker;
    },
  });
  try {
    assert.throws(() => fixture.list(), (e) => e === marker);
  } finally {
    delete Array.prototype[1];
  }
});

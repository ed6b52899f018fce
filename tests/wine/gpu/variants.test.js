// The reader's VARIANT conversion with VARIANTs Wine's WMI never sends (it answers VT_BSTR and
// VT_I4 only), made in the probe program and taken through the CIM type and the field rules.
// Each integer VARIANT sits on a byte pattern, so reading the wrong union member shows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { probe } = require('./gpu_support.js');

test('every VARIANT type becomes its value and meets the field rules', () => {
  // case: [kind, value, AdapterRam field for the case's CIM type, text field]
  const expected = {
    I1: ['Signed', '-5', 'refused', 'refused'], // sint8: negative bytes are not a size
    'I1-as-uint8': ['Signed', '-5', '251', 'refused'], // its bits read as a uint8
    UI1: ['Unsigned', '200', '200', 'refused'],
    I2: ['Signed', '-30000', 'refused', 'refused'],
    'I2-positive': ['Signed', '30000', '30000', 'refused'],
    UI2: ['Unsigned', '60000', '60000', 'refused'],
    'I4-as-uint32': ['Signed', '-1048576', '4293918720', 'refused'], // AdapterRAM's own case
    I4: ['Signed', '-1048576', 'refused', 'refused'],
    UI4: ['Unsigned', '4000000000', '4000000000', 'refused'],
    I8: ['Signed', '-5000000000', 'refused', 'refused'],
    'I8-positive': ['Signed', '4294967295', '4294967295', 'refused'],
    UI8: ['Unsigned', '10000000000000000000', 'refused', 'refused'], // above 32 bits
    'UI8-small': ['Unsigned', '4096', '4096', 'refused'],
    INT: ['Signed', '-7', 'refused', 'refused'],
    'INT-positive': ['Signed', '123456', '123456', 'refused'],
    UINT: ['Unsigned', '3000000000', '3000000000', 'refused'],
    BSTR: ['Text', '[Radeon™ 780M]', 'refused', '[Radeon™ 780M]'],
    'BSTR-as-uint32': ['Text', '[536870912]', 'refused', 'refused'], // a text is not a number
    'BSTR-as-uint64': ['Text', '[8192]', '8192', 'refused'], // WMI's form of 64-bit integers
    NULL: ['Null', '-', 'refused', 'refused'],
    EMPTY: ['Empty', '-', 'refused', 'refused'],
    BOOL: ['Other', '-', 'refused', 'refused'],
    R8: ['Other', '-', 'refused', 'refused'],
    ARRAY: ['Other', '-', 'refused', 'refused'],
    BYREF: ['Other', '-', 'refused', 'refused'],
  };
  const seen = {};
  for (const line of probe('variants')) {
    const m = /^(\S+) (\S+) (\[.*?\]|\S+) ram=(\S+) text=(.*)$/.exec(line);
    assert.ok(m, `unexpected line: ${line}`);
    seen[m[1]] = m.slice(2);
  }
  assert.deepStrictEqual(seen, expected);
});

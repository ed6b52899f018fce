// getNetworkInfo and getCurrentNetwork as JavaScript sees them. Wine reports a link speed of 0
// for every interface, so no interface qualifies there: the real functions give [] and the
// fallback record, and a fixture addon carries fixed records through the module's own copy into
// the JavaScript form to show addresses, prefix lengths and MAC texts.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { loadAddon, fixturesDir } = require('../support.js');

const NETWORK_KEYS = ['name', 'ipInfo', 'upload', 'download', 'macAddr'];
const IP_KEYS = ['ipAddress', 'netmask'];
const FALLBACK = { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' };

function elapsedMs(fn) {
  const start = process.hrtime.bigint();
  const value = fn();
  return { value, ms: Number(process.hrtime.bigint() - start) / 1e6 };
}

test('getNetworkInfo returns a fresh array, empty when no interface has a link speed', () => {
  const addon = loadAddon();
  // Wine does see interfaces with addresses; they are left out only by the link-speed rule.
  const seen = Object.values(os.networkInterfaces()).flat();
  assert.ok(seen.length > 0, 'Wine reports no interface at all');
  const first = addon.getNetworkInfo();
  const second = addon.getNetworkInfo('ignored', 7);
  assert.ok(Array.isArray(first));
  assert.ok(Array.isArray(second));
  assert.notStrictEqual(first, second);
  assert.deepStrictEqual(first, []);
  assert.deepStrictEqual(second, []);
});

test('getCurrentNetwork gives exactly the fallback record when nothing qualifies', () => {
  const addon = loadAddon();
  const a = addon.getCurrentNetwork();
  const b = addon.getCurrentNetwork(1, 2, 3);
  for (const record of [a, b]) {
    assert.deepStrictEqual(Object.keys(record), NETWORK_KEYS);
    assert.deepStrictEqual(record, FALLBACK);
    assert.ok(Array.isArray(record.ipInfo));
  }
  assert.notStrictEqual(a, b);
  assert.notStrictEqual(a.ipInfo, b.ipInfo);
});

test('getCurrentNetwork blocks for the whole 100 ms window, also for the fallback', () => {
  const addon = loadAddon();
  for (let i = 0; i < 3; ++i) {
    const { value, ms } = elapsedMs(() => addon.getCurrentNetwork());
    assert.strictEqual(value.name, 'unknown');
    assert.ok(ms >= 100, `returned after ${ms} ms`);
  }
});

test('records reach JavaScript with address and MAC texts, in property order', () => {
  const fixture = require(path.join(fixturesDir, 'disks_network', 'network_form_fixture.node'));
  const list = fixture.networkList();
  assert.strictEqual(list.length, 2);
  for (const record of list) {
    assert.deepStrictEqual(Object.keys(record), NETWORK_KEYS);
    for (const ip of record.ipInfo) {
      assert.deepStrictEqual(Object.keys(ip), IP_KEYS);
    }
  }
  assert.deepStrictEqual(list[0], {
    name: 'Ethernet 2',
    ipInfo: [
      { ipAddress: '192.168.1.20', netmask: 24 },
      { ipAddress: 'fe80::21a:2bff:fe3c:4d5e', netmask: 64 },
      { ipAddress: '::ffff:10.0.0.1', netmask: 128 },
    ],
    upload: 2048,
    download: 1,
    macAddr: '00:1a:2b:3c:4d:5e',
  });
  assert.deepStrictEqual(list[1], {
    name: 'Wi-Fi',
    ipInfo: [],
    upload: 1.5,
    download: 0,
    macAddr: '00:00:00:00:00:00',
  });
});

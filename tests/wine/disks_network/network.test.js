// getNetworkInfo and getCurrentNetwork as JavaScript sees them, on the interfaces of the machine
// (this suite makes none of its own; the namespace drivers do). Which of them are listed depends
// on the Wine: Wine 8 reports a link speed of 0 for every interface, so none qualifies and the
// real functions give [] and the fallback record; Wine 10 reports speeds, so every interface with
// a physical address and a carrier is listed, as Node's own os.networkInterfaces() sees it. A
// fixture addon carries fixed records through the module's own copy into the JavaScript form to
// show addresses, prefix lengths and MAC texts on both.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { loadAddon, fixturesDir, WINE_VERSION } = require('../support.js');

const NETWORK_KEYS = ['name', 'ipInfo', 'upload', 'download', 'macAddr'];
const IP_KEYS = ['ipAddress', 'netmask'];
const FALLBACK = { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' };
const onlyWine = (version) => WINE_VERSION !== version && `Wine ${version}'s answer; this is Wine ${WINE_VERSION}`;

function elapsedMs(fn) {
  const start = process.hrtime.bigint();
  const value = fn();
  return { value, ms: Number(process.hrtime.bigint() - start) / 1e6 };
}

// The interfaces with a MAC address as Node sees them (libuv reads the same adapter list), by
// name: their MAC text and their addresses with prefix lengths.
function nodeInterfaces() {
  const byName = new Map();
  for (const [name, addresses] of Object.entries(os.networkInterfaces())) {
    const mac = addresses[0].mac;
    if (mac === '00:00:00:00:00:00') continue;
    byName.set(name, { mac, ips: addresses.map((a) => `${a.address.replace(/%.*$/, '')}/${a.cidr.split('/')[1]}`).sort() });
  }
  return byName;
}

test('getNetworkInfo returns a fresh array each call', () => {
  const addon = loadAddon();
  const first = addon.getNetworkInfo();
  const second = addon.getNetworkInfo('ignored', 7);
  assert.ok(Array.isArray(first) && Array.isArray(second));
  assert.notStrictEqual(first, second);
  assert.deepStrictEqual(first.map((r) => r.name), second.map((r) => r.name));
});

test('Wine 8: getNetworkInfo is empty, as no interface has a link speed', { skip: onlyWine(8) }, () => {
  // Wine does see interfaces with addresses; they are left out only by the link-speed rule.
  assert.ok(Object.values(os.networkInterfaces()).flat().length > 0, 'Wine reports no interface at all');
  assert.deepStrictEqual(loadAddon().getNetworkInfo(), []);
});

test('Wine 10: getNetworkInfo lists the interfaces with a MAC address, with the addresses and MAC Node sees', { skip: onlyWine(10) }, () => {
  const expected = nodeInterfaces();
  assert.ok(expected.size > 0, 'the machine has no interface with a MAC address');
  const list = loadAddon().getNetworkInfo();
  assert.deepStrictEqual(list.map((r) => r.name).sort(), [...expected.keys()].sort());
  for (const record of list) {
    assert.deepStrictEqual(Object.keys(record), NETWORK_KEYS);
    const { mac, ips } = expected.get(record.name);
    assert.strictEqual(record.macAddr, mac, record.name);
    assert.deepStrictEqual(record.ipInfo.map((ip) => `${ip.ipAddress}/${ip.netmask}`).sort(), ips, record.name);
    // KiB since the counters started, two decimals.
    for (const figure of [record.upload, record.download]) {
      assert.ok(figure >= 0 && Math.round(figure * 100) / 100 === figure, `${record.name}: ${figure}`);
    }
  }
});

test('Wine 8: getCurrentNetwork gives exactly the fallback record when nothing qualifies', { skip: onlyWine(8) }, () => {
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

test('Wine 10: getCurrentNetwork gives a listed interface with an IPv4 address, never the fallback', { skip: onlyWine(10) }, () => {
  const addon = loadAddon();
  const candidates = addon.getNetworkInfo().filter((r) => !r.name.startsWith('lo') && r.ipInfo.some((ip) => ip.ipAddress.includes('.')));
  assert.ok(candidates.length > 0, 'no interface with an IPv4 address to choose');
  const record = addon.getCurrentNetwork();
  assert.deepStrictEqual(Object.keys(record), NETWORK_KEYS);
  const listed = candidates.find((r) => r.name === record.name);
  assert.ok(listed, `${record.name} is not among ${candidates.map((r) => r.name).join(', ')}`);
  assert.deepStrictEqual(record.ipInfo, listed.ipInfo);
  assert.strictEqual(record.macAddr, listed.macAddr);
  // KiB in the 100 ms window: never more than the interface's total since its counters started.
  assert.ok(record.upload >= 0 && record.download >= 0);
});

test('getCurrentNetwork blocks for the whole 100 ms window, whichever record it gives', () => {
  const addon = loadAddon();
  for (let i = 0; i < 3; ++i) {
    const { value, ms } = elapsedMs(() => addon.getCurrentNetwork());
    if (WINE_VERSION === 8) assert.strictEqual(value.name, 'unknown');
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

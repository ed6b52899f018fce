// The soak's record checks (records.js) accept what the functions return and refuse what a broken
// conversion could make of it, so that "every record valid" in the soak means something.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { loadAddon } = require('../support.js');
const { check } = require('./records.js');

const addon = loadAddon();

test('the records the functions return are valid', () => {
  for (const name of Object.keys(addon)) {
    const value = name === 'getProcessInfo' ? addon.getProcessInfo(process.pid) : addon[name]();
    assert.deepStrictEqual(check(name, value), [], name);
  }
});

const without = (object, key) => Object.fromEntries(Object.entries(object).filter(([k]) => k !== key));

test('a broken record is refused', () => {
  const host = addon.getHostInfo();
  const memory = addon.getMemoryInfo();
  const disk = addon.getDiskInfo();
  const cpu = addon.getCpuInfo();
  const gpu = { model: 'm', memoryUsed: 1, memoryTotal: 2, memoryFree: 1, usage: 3 };
  const network = { name: 'eth0', ipInfo: [{ ipAddress: '10.0.0.1', netmask: 24 }], upload: 1.5, download: 0, macAddr: '52:54:00:12:34:56' };
  const cases = [
    { what: 'a missing property', name: 'getHostInfo', value: without(host, 'uptime') },
    { what: 'an extra property', name: 'getHostInfo', value: { ...host, extra: 1 } },
    { what: 'properties out of order', name: 'getHostInfo', value: { osName: host.osName, ...host } },
    { what: 'an invalid date', name: 'getHostInfo', value: { ...host, bootTime: new Date(NaN) } },
    { what: 'a count that is not whole', name: 'getMemoryInfo', value: { ...memory, used: 1.5 } },
    { what: 'a negative amount', name: 'getDiskInfo', value: { ...disk, readSpeed: -1 } },
    { what: 'a percentage over 100', name: 'getMemoryInfo', value: { ...memory, usage: 101 } },
    { what: 'NaN', name: 'getCpuInfo', value: { ...cpu, frequency: NaN } },
    { what: 'a text where a number belongs', name: 'getCpuInfo', value: { ...cpu, usage: '5' } },
    { what: 'a broken item of a list', name: 'getDiskInfo', value: { ...disk, disks: [{ ...(disk.disks[0] || {}), mount: '' }] } },
    { what: 'a netmask beyond 128', name: 'getNetworkInfo', value: [{ ...network, ipInfo: [{ ipAddress: '::1', netmask: 129 }] }] },
    { what: 'a malformed MAC address', name: 'getCurrentNetwork', value: { ...network, macAddr: '52:54:00' } },
    { what: 'an array instead of an object', name: 'getGpuInfo', value: [gpu] },
    { what: 'undefined instead of null', name: 'getGpuInfo', value: undefined },
  ];
  assert.deepStrictEqual(check('getNetworkInfo', [network]), []);
  assert.deepStrictEqual(check('getGpuInfo', gpu), []);
  for (const c of cases) {
    assert.notDeepStrictEqual(check(c.name, c.value), [], c.what);
  }
});

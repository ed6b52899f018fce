// The windowed records of `norvane --watch` (the extension's `watch`, used by watch_records.js):
// made from a monitor sample by the functions' own rules, so that --watch --json prints for a
// figure what --json prints for it. Each case is one of those rules, where a restatement of it
// in JavaScript went wrong before: the expected values follow the functions' rules as written
// out here (single precision, the either-counter test, the IPv4 family, the "Unknown" record).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { BUILD } = require('../support.js');

const { watch } = require(path.join(BUILD, 'norvane_ext', 'norvane_ext.node'));

const NOW = new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 678));
const NOW_SECONDS = Math.floor(NOW.getTime() / 1000);
const GiB = 2 ** 30;

function network(name, addresses, mac = '02:00:00:00:00:01') {
  return { name, ipInfo: addresses.map((ipAddress) => ({ ipAddress, netmask: 24 })), upload: 1, download: 2, macAddr: mac };
}

// A sample whose interfaces moved [received, sent] bytes per second over `interval` seconds.
function sampleOf({ interval = 1, interfaces = {}, processes = [], usage, total = 16 * GiB } = {}) {
  return {
    time: NOW,
    interval,
    cpu: usage === undefined ? { processors: [] } : { usage, processors: [] },
    memory: { total, available: total / 2, used: total / 2 },
    processes,
    interfaces: Object.entries(interfaces).map(([name, [rx, tx]]) => ({
      name,
      index: 1,
      up: true,
      receivedBytes: 0,
      sentBytes: 0,
      ...(rx !== undefined && { receivedBytesPerSecond: rx }),
      ...(tx !== undefined && { sentBytesPerSecond: tx }),
    })),
  };
}

test('current network: the function\'s choice and interval figures', () => {
  const ethernet = network('Ethernet', ['192.168.1.20', 'fe80::1']);
  const wifi = network('Wi-Fi', ['10.0.0.7'], '02:00:00:00:00:02');
  const mapped = network('Mapped', ['::ffff:10.1.2.3']);
  const loopback = network('Loopback Pseudo-Interface 1', ['127.0.0.1'], '00:00:00:00:00:00');
  const none = { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' };
  const cases = [
    ['5,000 bytes received and 1,024 sent', [ethernet], { Ethernet: [5000, 1024] }, { ...ethernet, upload: 4.88, download: 1 }],
    ['only sent: still traffic', [ethernet, wifi], { Ethernet: [0, 2048], 'Wi-Fi': [9999, 0] }, { ...ethernet, upload: 0, download: 2 }],
    // 2^63 + 2^63 wraps to 0 in the 64-bit sum; either counter moving is traffic.
    ['deltas whose 64-bit sum wraps to 0', [ethernet, wifi], { Ethernet: [2 ** 63, 2 ** 63], 'Wi-Fi': [1024, 0] }, { ...ethernet, upload: 2 ** 53, download: 2 ** 53 }],
    // An IPv4-mapped IPv6 address has dots but is not an IPv4 address.
    ['an IPv4-mapped address alone is no IPv4 address', [mapped, wifi], { Mapped: [4096, 0], 'Wi-Fi': [1024, 0] }, { ...wifi, upload: 1, download: 0 }],
    ['the loopback is never chosen', [loopback, wifi], { 'Loopback Pseudo-Interface 1': [4096, 0] }, { ...wifi, upload: 0, download: 0 }],
    ['no traffic: the first candidate with 0 and 0', [wifi, ethernet], { 'Wi-Fi': [0, 0], Ethernet: [0, 0] }, { ...wifi, upload: 0, download: 0 }],
    ['no rates (a first sample): the first candidate with 0 and 0', [ethernet], { Ethernet: [undefined, undefined] }, { ...ethernet, upload: 0, download: 0 }],
    ['no candidate: the function\'s fall-back', [loopback, mapped], {}, none],
    ['no interfaces at all', [], {}, none],
  ];
  for (const [what, networks, interfaces, expected] of cases) {
    assert.deepStrictEqual(watch.currentNetwork(sampleOf({ interfaces }), networks), expected, what);
  }
  // The rates times a 2.5 s interval are the bytes moved.
  assert.deepStrictEqual(watch.currentNetwork(sampleOf({ interval: 2.5, interfaces: { Ethernet: [2048, 0] } }), [ethernet]), {
    ...ethernet,
    upload: 5,
    download: 0,
  });
});

test('process: the function\'s record, its single-precision shares and its "Unknown" record', () => {
  const started = new Date((NOW_SECONDS - 90) * 1000 + 250);
  const entry = { pid: 1200, parentPid: 1, name: 'busy.exe', startTime: started, cpuUsage: 150.456, workingSet: 100 * 2 ** 20 };
  const cases = [
    [
      'found',
      sampleOf({ processes: [entry] }),
      1200,
      // 150.46 and 0.61 as single-precision values widened, as getProcessInfo returns them.
      { pid: 1200, name: 'busy.exe', startTime: NOW_SECONDS - 90, runTime: 90, cpuUsage: Math.fround(150.46), memoryUsage: 0.6100000143051147, usedMemory: 100 },
    ],
    ['not found', sampleOf({ processes: [entry] }), 7, { pid: 7, name: 'Unknown', startTime: 0, runTime: NOW_SECONDS, usedMemory: 0 }],
    [
      'new since the previous reading: no CPU figure yet',
      sampleOf({ processes: [{ ...entry, cpuUsage: undefined }] }),
      1200,
      { pid: 1200, name: 'busy.exe', startTime: NOW_SECONDS - 90, runTime: 90, memoryUsage: 0.6100000143051147, usedMemory: 100 },
    ],
    [
      'total memory unknown: no memory share',
      sampleOf({ processes: [entry], total: 0 }),
      1200,
      { pid: 1200, name: 'busy.exe', startTime: NOW_SECONDS - 90, runTime: 90, cpuUsage: Math.fround(150.46), usedMemory: 100 },
    ],
    [
      'started after the clock reading: runs for 0 s',
      sampleOf({ processes: [{ ...entry, startTime: new Date(NOW.getTime() + 5000) }] }),
      1200,
      { pid: 1200, name: 'busy.exe', startTime: NOW_SECONDS + 5, runTime: 0, cpuUsage: Math.fround(150.46), memoryUsage: 0.6100000143051147, usedMemory: 100 },
    ],
  ];
  for (const [what, sample, pid, expected] of cases) {
    const record = watch.processInfo(sample, pid, NOW);
    assert.deepStrictEqual(record, expected, what);
    assert.deepStrictEqual(Object.keys(record), Object.keys(expected), `${what}: the function's order`);
  }
});

test('load and transfer: the functions\' rounding in single precision', () => {
  const usage = [
    [12.5, 13],
    [12.49, 12],
    [100.4, 100],
    [-0.2, 0],
  ];
  for (const [measured, reported] of usage) assert.strictEqual(watch.cpuUsage(sampleOf({ usage: measured })), reported, `${measured}`);
  assert.strictEqual(watch.cpuUsage(sampleOf()), undefined, 'no usage in the sample');

  const moving = (read, write) => ({ pid: 1, name: 'p', workingSet: 0, readBytesPerSecond: read, writeBytesPerSecond: write });
  // 2^24 KiB and 1 KiB more: in single precision the sum stays 2^24, as getDiskInfo sums it.
  assert.deepStrictEqual(watch.transfer(sampleOf({ processes: [moving(2 ** 34, 1536), moving(1024, 512)] })), { readSpeed: 2 ** 24, writeSpeed: 2 });
  assert.deepStrictEqual(watch.transfer(sampleOf({ processes: [moving(undefined, undefined)] })), { readSpeed: 0, writeSpeed: 0 });
});

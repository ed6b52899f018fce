// Run by io_counters.driver.sh with the Linux node, as root, with the namespaces the driver made
// (IO_NS_A, IO_NS_B) and a Wine prefix of its own (IO_PREFIX) whose wineserver starts in A. The
// interfaces live in namespace A, their peers in B; datagrams go only between the two.
'use strict';
const { test, before } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { WINE, WINE_LINK_SPEED, CALL_TIMEOUT, sleep, winePath, run, namespaces } = require('../namespace_support.js');
const { childFailure, runInFolder } = require('../support.js');

const NS_A = process.env.IO_NS_A;
const NS_B = process.env.IO_NS_B;
const PREFIX = process.env.IO_PREFIX;
const PROBE = process.env.IO_PROBE;
const WORK = process.env.IO_WORK;
const FIXTURES = process.env.IO_FIXTURES;

// The interfaces of namespace A besides lo.
const INTERFACES = [
  { name: 'nvio-busy', peer: 'nviop-busy', address: '10.78.1.1/24', peerAddress: '10.78.1.2/24' },
  { name: 'nvio-quiet', peer: 'nviop-quiet', address: '10.78.2.1/24', peerAddress: '10.78.2.2/24' },
  // administratively down: listed, not up
  { name: 'nvio-off', peer: 'nviop-off', address: '10.78.3.1/24', peerAddress: '10.78.3.2/24', down: true },
  // its peer stays down, so it has no carrier: an idle, disconnected interface is still listed
  { name: 'nvio-nolink', peer: 'nviop-nolink', address: '10.78.4.1/24', peerDown: true },
];
const BUSY = INTERFACES[0];

const { inA, wineEnv, disableIpv6, addPair, sendDatagrams, aroundTwoReadings } =
  namespaces({ nsA: NS_A, nsB: NS_B, prefix: PREFIX, work: WORK });

function setUp() {
  disableIpv6();
  for (const i of INTERFACES) {
    addPair(i);
  }
}

// What Linux counts for every interface of namespace A, by name, as `ip -s link` shows it.
function linuxInterfaces() {
  const list = JSON.parse(inA('ip', '-j', '-s', 'link', 'show'));
  const byName = {};
  for (const l of list) {
    const { rx, tx } = l.stats64;
    byName[l.ifname] = {
      index: l.ifindex,
      up: l.flags.includes('UP'),
      receivedBytes: String(rx.bytes),
      sentBytes: String(tx.bytes),
      // veth and lo count no multicast, so Linux's packets are the unicast and non-unicast sum
      receivedPackets: String(rx.packets),
      sentPackets: String(tx.packets),
      receiveErrors: String(rx.errors),
      sendErrors: String(tx.errors),
      receiveDrops: String(rx.dropped + (rx.missed || 0)),
      sendDrops: String(tx.dropped),
    };
  }
  return byName;
}

function dump(extraEnv) {
  const out = path.join(WORK, 'dump.json');
  fs.rmSync(out, { force: true });
  // Wine's processes must not inherit our pipes (its server outlives the call): files instead.
  const r = runInFolder('ip', ['netns', 'exec', NS_A, WINE, PROBE, 'dump', winePath(out)],
    { env: wineEnv(extraEnv), timeout: CALL_TIMEOUT });
  assert.strictEqual(r.status, 0, childFailure('probe dump', r));
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// A dump taken while no counter moved, so that it can be compared with Linux's exactly.
function stableDump() {
  for (let attempt = 0; attempt < 5; ++attempt) {
    const before = linuxInterfaces();
    const result = dump();
    const after = linuxInterfaces();
    if (JSON.stringify(before) === JSON.stringify(after)) {
      return { result, linux: after };
    }
  }
  throw new Error('the counters of namespace A never stood still during a dump');
}

// Two readings by the probe with `between` run after the first; gives the probe's JSON.
function ratesAround(between) {
  return aroundTwoReadings('rates.json', [PROBE, 'rates'], between);
}

const ABSENT_RATES = {
  receivedBytesPerSecond: null,
  sentBytesPerSecond: null,
  receivedPacketsPerSecond: null,
  sentPacketsPerSecond: null,
};
const ratesOf = (result, name) => {
  const { name: _, ...rates } = result.rates.find((r) => r.name === name);
  return rates;
};

before(() => setUp());

test('every interface of the namespace is listed with the counters Linux keeps, and the link speed the Wine gives (8: none, 10: 1 Mbit/s)', () => {
  const { result, linux } = stableDump();
  assert.deepStrictEqual(result.interfaces.map((i) => i.name).sort(), Object.keys(linux).sort());
  for (const entry of result.interfaces) {
    const { index, up, ...counters } = linux[entry.name];
    const { name, index: readIndex, up: readUp, linkSpeed, ...readCounters } = entry;
    assert.deepStrictEqual(readCounters, counters, name);
    assert.strictEqual(readIndex, index, name);
    // Wine 8 reports every link speed as 0: unknown, so absent rather than a speed of 0.
    assert.strictEqual(linkSpeed === null ? null : Number(linkSpeed), WINE_LINK_SPEED, name);
  }
  const up = (name) => result.interfaces.find((i) => i.name === name).up;
  assert.strictEqual(up('nvio-off'), false);
  assert.strictEqual(up('nvio-busy'), true);
  assert.strictEqual(up('lo'), true);
});

test('disks are absent: the disk driver refuses its performance counters under Wine', () => {
  const { result } = stableDump();
  assert.deepStrictEqual(result.disks, []);
  // The first disk exists and opens; it is the performance request that fails (not supported).
  assert.deepStrictEqual(result.firstDisk, { opened: true, dosDevice: true, performanceError: 50 });
});

test('rates over an interval cover the datagrams sent in it', async () => {
  const count = 40;
  const size = 1000;
  let linuxBefore;
  let linuxAfter;
  const result = await ratesAround(async () => {
    linuxBefore = linuxInterfaces();
    sendDatagrams(BUSY.address.split('/')[0], count, size);
    await sleep(300);
    linuxAfter = linuxInterfaces();
  });
  assert.ok(result.seconds >= 0.3, `interval ${result.seconds} s`);
  const before = result.before.find((i) => i.name === BUSY.name);
  const after = result.after.find((i) => i.name === BUSY.name);
  const received = Number(BigInt(after.receivedBytes) - BigInt(before.receivedBytes));
  const packets = Number(BigInt(after.receivedPackets) - BigInt(before.receivedPackets));
  // Each datagram with its UDP, IPv4 and Ethernet headers; ARP may add a little.
  assert.ok(received >= count * (size + 8 + 20 + 14), `received ${received} bytes`);
  assert.ok(packets >= count, `received ${packets} packets`);
  // What moved while the probe waited is at least what Linux counted in that time, and no more
  // than the readings themselves span.
  const linuxReceived = Number(BigInt(linuxAfter[BUSY.name].receivedBytes) - BigInt(linuxBefore[BUSY.name].receivedBytes));
  assert.ok(received >= linuxReceived, `${received} < ${linuxReceived}`);
  const rates = ratesOf(result, BUSY.name);
  const close = (a, b) => Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b));
  assert.ok(close(rates.receivedBytesPerSecond * result.seconds, received), JSON.stringify(rates));
  assert.ok(close(rates.receivedPacketsPerSecond * result.seconds, packets), JSON.stringify(rates));
  // The quiet interface moved nothing: a rate of 0, which is not an absent rate.
  assert.deepStrictEqual(ratesOf(result, 'nvio-quiet'), {
    receivedBytesPerSecond: 0, sentBytesPerSecond: 0, receivedPacketsPerSecond: 0, sentPacketsPerSecond: 0,
  });
});

test('an interface created again under its name has a new index and no rates; a new one has none', async () => {
  const fresh = { name: 'nvio-new', peer: 'nviop-new', address: '10.78.5.1/24', peerAddress: '10.78.5.2/24' };
  const result = await ratesAround(async () => {
    run('ip', ['-n', NS_A, 'link', 'del', BUSY.name]);
    addPair(BUSY);
    addPair(fresh);
    sendDatagrams(BUSY.address.split('/')[0], 5, 500);
  });
  const rows = (list, name) => list.filter((i) => i.name === name);
  assert.strictEqual(rows(result.before, BUSY.name).length, 1);
  // Wine keeps a row for the old index, read by name; the reader lists the name once.
  assert.strictEqual(rows(result.after, BUSY.name).length, 1);
  const oldIndex = rows(result.before, BUSY.name)[0].index;
  const newIndex = rows(result.after, BUSY.name)[0].index;
  assert.notStrictEqual(newIndex, oldIndex);
  assert.strictEqual(newIndex, linuxInterfaces()[BUSY.name].index);
  assert.deepStrictEqual(ratesOf(result, BUSY.name), ABSENT_RATES);
  assert.deepStrictEqual(rows(result.before, fresh.name), []);
  assert.deepStrictEqual(ratesOf(result, fresh.name), ABSENT_RATES);
  assert.notDeepStrictEqual(ratesOf(result, 'nvio-quiet'), ABSENT_RATES);
});

const SYSTEM32_NVML = () => path.join(PREFIX, 'drive_c', 'windows', 'system32', 'nvml.dll');

function withStandIn(variant, fn) {
  fs.copyFileSync(path.join(FIXTURES, 'gpu', variant, 'nvml.dll'), SYSTEM32_NVML());
  try {
    return fn();
  } finally {
    fs.rmSync(SYSTEM32_NVML(), { force: true });
  }
}

test('GPUs: none without NVML, every device the NVML stand-in counts with it', () => {
  assert.deepStrictEqual(dump().gpus, []);
  const both = [
    { name: 'NVIDIA Stand-in 3000', memoryTotal: String(6n << 30n), memoryUsed: String(1n << 30n), usage: 42 },
    { name: 'Second stand-in', memoryTotal: String(6n << 30n), memoryUsed: String(1n << 30n), usage: 42 },
  ];
  const env = { NORVANE_NVML_TOTAL: String(6n << 30n), NORVANE_NVML_USED: String(1n << 30n), NORVANE_NVML_GPU: '42' };
  withStandIn('full', () => {
    assert.deepStrictEqual(dump(env).gpus, both);
    // A failed utilisation call leaves the usage absent, not 0; the memory figures stay.
    assert.deepStrictEqual(dump({ ...env, NORVANE_NVML_FAIL: 'nvmlDeviceGetUtilizationRates' }).gpus,
      both.map((g) => ({ ...g, usage: null })));
    assert.deepStrictEqual(dump({ ...env, NORVANE_NVML_FAIL: 'nvmlDeviceGetMemoryInfo' }).gpus,
      both.map((g) => ({ ...g, memoryTotal: null, memoryUsed: null })));
    // A device without a name is left out; a failed count lists nothing.
    assert.deepStrictEqual(dump({ ...env, NORVANE_NVML_FAIL: 'nvmlDeviceGetName#1' }).gpus, [both[1]]);
    assert.deepStrictEqual(dump({ ...env, NORVANE_NVML_FAIL: 'nvmlDeviceGetCount_v2' }).gpus, []);
  });
  // Without the count, the devices up to the first index without a handle.
  withStandIn('without_count', () => assert.deepStrictEqual(dump(env).gpus, both));
  withStandIn('without_init', () => assert.deepStrictEqual(dump(env).gpus, []));
});

// Run by interfaces.driver.sh with the Linux node, as root, with the namespaces the driver made
// (MI_NS_A, MI_NS_B) and a Wine prefix of its own (MI_PREFIX) whose wineserver starts in A. The
// interfaces live in namespace A, their peers in B; datagrams go only between the two.
'use strict';
const { test, before } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { WINE_LINK_SPEED, sleep, winePath, run, namespaces } = require('../namespace_support.js');

const NS_A = process.env.MI_NS_A;
const NS_B = process.env.MI_NS_B;
const PREFIX = process.env.MI_PREFIX;
const WORK = process.env.MI_WORK;
const NODE_EXE = process.env.MI_NODE_EXE;
const SAMPLER = path.join(__dirname, 'interfaces.sampler.js');

const BUSY = { name: 'nvmi-busy', peer: 'nvmip-busy', address: '10.79.1.1/24', peerAddress: '10.79.1.2/24' };
const QUIET = { name: 'nvmi-quiet', peer: 'nvmip-quiet', address: '10.79.2.1/24', peerAddress: '10.79.2.2/24' };

const { disableIpv6, addPair, sendDatagrams, aroundTwoReadings } =
  namespaces({ nsA: NS_A, nsB: NS_B, prefix: PREFIX, work: WORK });

before(() => {
  disableIpv6();
  addPair(BUSY);
  addPair(QUIET);
});

// Received bytes and packets of an interface of namespace A, as Linux counts them.
function linuxReceived(name) {
  const [link] = JSON.parse(run('ip', ['-n', NS_A, '-j', '-s', 'link', 'show', 'dev', name]));
  return { bytes: link.stats64.rx.bytes, packets: link.stats64.rx.packets };
}

// Two samples of a monitor in node.exe in namespace A, with `between` run after the first.
function samplesAround(between) {
  return aroundTwoReadings('samples.json', [NODE_EXE, winePath(SAMPLER)], between);
}

test("a sample's interface rates cover the datagrams sent since the previous sample; a quiet interface has rates of 0; the link speed the Wine gives (8: none, 10: 1 Mbit/s)", async () => {
  const count = 40;
  const size = 1000;
  let window;
  const { first, second, interval } = await samplesAround(async () => {
    const linuxBefore = linuxReceived(BUSY.name);
    sendDatagrams(BUSY.address.split('/')[0], count, size);
    await sleep(300);
    const linuxAfter = linuxReceived(BUSY.name);
    window = { bytes: linuxAfter.bytes - linuxBefore.bytes, packets: linuxAfter.packets - linuxBefore.packets };
  });
  assert.ok(interval >= 0.3, `interval ${interval} s`);
  const names = (list) => list.map((i) => i.name).sort();
  assert.deepStrictEqual(names(second), ['lo', BUSY.name, QUIET.name].sort());
  assert.deepStrictEqual(names(first), names(second));

  const busyBefore = first.find((i) => i.name === BUSY.name);
  const busy = second.find((i) => i.name === BUSY.name);
  assert.strictEqual(busy.index, busyBefore.index);
  const received = busy.receivedBytes - busyBefore.receivedBytes;
  const packets = busy.receivedPackets - busyBefore.receivedPackets;
  // Every datagram with its UDP, IPv4 and Ethernet headers (ARP may add a little), and at least
  // what Linux counted while the datagrams went, inside the monitor's interval.
  assert.ok(received >= count * (size + 8 + 20 + 14) && received >= window.bytes, `received ${received} bytes, Linux ${window.bytes}`);
  assert.ok(packets >= count && packets >= window.packets, `received ${packets} packets, Linux ${window.packets}`);
  // The rate is the counters' difference over the sample's interval.
  const close = (a, b) => Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b));
  assert.ok(close(busy.receivedBytesPerSecond * interval, received), `${busy.receivedBytesPerSecond} B/s over ${interval} s`);
  assert.ok(close(busy.receivedPacketsPerSecond * interval, packets), `${busy.receivedPacketsPerSecond} packets/s`);
  // Received on this side is what the peer sent: the sent counters did not take the datagrams.
  assert.ok(busy.sentBytes - busyBefore.sentBytes < received / 10, `sent ${busy.sentBytes - busyBefore.sentBytes}`);

  const quiet = second.find((i) => i.name === QUIET.name);
  for (const rate of ['receivedBytesPerSecond', 'sentBytesPerSecond', 'receivedPacketsPerSecond', 'sentPacketsPerSecond']) {
    assert.strictEqual(quiet[rate], 0, `${QUIET.name} ${rate}: moved nothing, a rate of 0 (not absent)`);
  }
  for (const i of second) assert.strictEqual(i.linkSpeed, WINE_LINK_SPEED ?? undefined, `${i.name}: the Wine's link speed`);
});

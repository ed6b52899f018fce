// Run by interfaces.driver.sh with the Linux node, as root, with the namespaces the driver made
// (MI_NS_A, MI_NS_B) and a Wine prefix of its own (MI_PREFIX) whose wineserver starts in A. The
// interfaces live in namespace A, their peers in B; datagrams go only between the two.
'use strict';
const { test, before } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const NS_A = process.env.MI_NS_A;
const NS_B = process.env.MI_NS_B;
const PREFIX = process.env.MI_PREFIX;
const WORK = process.env.MI_WORK;
const NODE_EXE = process.env.MI_NODE_EXE;
const SAMPLER = path.join(__dirname, 'interfaces.sampler.js');
const WINE = '/usr/lib/wine/wine64';
const CALL_TIMEOUT = 60000;

const BUSY = { name: 'nvmi-busy', peer: 'nvmip-busy', address: '10.79.1.1/24', peerAddress: '10.79.1.2/24' };
const QUIET = { name: 'nvmi-quiet', peer: 'nvmip-quiet', address: '10.79.2.1/24', peerAddress: '10.79.2.2/24' };

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: CALL_TIMEOUT });
  if (r.error || r.status !== 0) {
    throw new Error(`${cmd} ${args.join(' ')}: ${r.error || r.stderr || 'exit ' + r.status}`);
  }
  return r.stdout;
}

before(() => {
  // No IPv6 at all: its neighbour and router chatter would move the counters unasked.
  for (const ns of [NS_A, NS_B]) {
    run('ip', ['netns', 'exec', ns, 'sh', '-c',
      'echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6']);
  }
  for (const i of [BUSY, QUIET]) {
    run('ip', ['-n', NS_A, 'link', 'add', i.name, 'type', 'veth', 'peer', 'name', i.peer, 'netns', NS_B]);
    run('ip', ['-n', NS_A, 'addr', 'add', i.address, 'dev', i.name]);
    run('ip', ['-n', NS_B, 'addr', 'add', i.peerAddress, 'dev', i.peer]);
    run('ip', ['-n', NS_A, 'link', 'set', i.name, 'up']);
    run('ip', ['-n', NS_B, 'link', 'set', i.peer, 'up']);
  }
});

// Received bytes and packets of an interface of namespace A, as Linux counts them.
function linuxReceived(name) {
  const [link] = JSON.parse(run('ip', ['-n', NS_A, '-j', '-s', 'link', 'show', 'dev', name]));
  return { bytes: link.stats64.rx.bytes, packets: link.stats64.rx.packets };
}

function sendDatagrams(target, count, size) {
  // From namespace B to an address of namespace A, nothing else.
  run('ip', ['netns', 'exec', NS_B, 'python3', '-c',
    'import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n' +
    `for _ in range(${count}):\n    s.sendto(b"x" * ${size}, ("${target}", 9))\n`]);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const winePath = (p) => 'Z:' + p.replace(/\//g, '\\');

// Two samples of a monitor in node.exe in namespace A, with `between` run after the first.
async function samplesAround(between) {
  const out = path.join(WORK, 'samples.json');
  const ready = path.join(WORK, 'ready');
  const go = path.join(WORK, 'go');
  for (const f of [out, ready, go]) fs.rmSync(f, { force: true });
  // Wine's processes must not inherit our pipes (its server outlives the call).
  const child = spawn('ip', ['netns', 'exec', NS_A, WINE, NODE_EXE, winePath(SAMPLER), winePath(out), winePath(ready), winePath(go)],
    { env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' }, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  try {
    for (let waited = 0; !fs.existsSync(ready); waited += 50) {
      assert.ok(waited < CALL_TIMEOUT && child.exitCode === null, 'the monitor never took its first sample');
      await sleep(50);
    }
    await between();
    fs.writeFileSync(go, 'go\n');
    assert.strictEqual(await exited, 0);
  } finally {
    if (child.exitCode === null) {
      fs.writeFileSync(go, 'go\n'); // lets the sampler end by itself
      const ended = await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]);
      if (!ended) child.kill('SIGKILL');
    }
  }
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

test("a sample's interface rates cover the datagrams sent since the previous sample; a quiet interface has rates of 0", async () => {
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
  for (const i of second) assert.ok(!('linkSpeed' in i), `${i.name}: Wine gives no link speed, so none`);
});

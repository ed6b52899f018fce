// Run by network_namespace.driver.sh with the Linux node, as root, inside the namespaces the
// driver made (NET_NS_A, NET_NS_B) and with a Wine prefix of its own (NET_PREFIX). The interfaces
// live in namespace A; their peers in namespace B. Datagrams go only between the two.
'use strict';
const { test, before } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { WINE, winePath, run, namespaces } = require('../namespace_support.js');
const { childFailure, runInFolder } = require('../support.js');

const NS_A = process.env.NET_NS_A;
const NS_B = process.env.NET_NS_B;
const PREFIX = process.env.NET_PREFIX;
const PROBE = process.env.NET_PROBE;
const WORK = process.env.NET_WORK;

// The interfaces of namespace A. Table order (by UTF-8 name) is nv-6only, nv-a1, nv-down,
// nv-ätz0: the busy one comes after a quiet IPv4 candidate and after an IPv6-only one that
// also carries traffic, so only the rules, not the order, can make it the choice.
const INTERFACES = [
  {
    name: 'nv-ätz0',
    peer: 'nvp-busy',
    mac: '02:77:00:00:01:01',
    ipv6: true,
    addresses: [
      { ip: '10.77.1.1', prefix: 24 },
      { ip: 'fd77:1::1', prefix: 64 },
      { ip: 'fe80::77:1', prefix: 64 },
    ],
    peerAddresses: ['10.77.1.2/24', 'fd77:1::2/64'],
  },
  {
    name: 'nv-a1',
    peer: 'nvp-quiet',
    mac: '02:77:00:00:02:01',
    ipv6: false, // nothing may move here unasked: no IPv6 neighbour or listener chatter
    addresses: [{ ip: '10.77.2.1', prefix: 30 }],
    peerAddresses: ['10.77.2.2/30'],
  },
  {
    name: 'nv-6only',
    peer: 'nvp-v6',
    mac: '02:77:00:00:03:01',
    ipv6: true,
    addresses: [{ ip: 'fd77:3::1', prefix: 48 }],
    peerAddresses: ['fd77:3::2/48'],
  },
  {
    name: 'nv-down', // its peer stays down, so it has no carrier: disconnected
    peer: 'nvp-down',
    mac: '02:77:00:00:04:01',
    ipv6: false,
    addresses: [{ ip: '10.77.4.1', prefix: 24 }],
    peerAddresses: [],
    peerDown: true,
  },
];
const CONNECTED = INTERFACES.filter((i) => !i.peerDown).map((i) => i.name);

const { inA, inB, wineEnv, sendDatagrams, aroundTwoReadings } =
  namespaces({ nsA: NS_A, nsB: NS_B, prefix: PREFIX, work: WORK });

function setSysctl(runner, iface, key, value) {
  runner('sh', '-c', `echo ${value} > "/proc/sys/net/ipv6/conf/$1/${key}"`, 'sh', iface);
}

function setUp() {
  for (const ns of [NS_A, NS_B]) {
    // No automatic link-local addresses, router solicitations or duplicate address probes: the
    // counters must move only with the datagrams below.
    const runner = ns === NS_A ? inA : inB;
    for (const [key, value] of [['addr_gen_mode', 1], ['accept_ra', 0], ['router_solicitations', 0], ['disable_ipv6', 1]]) {
      setSysctl(runner, 'default', key, value);
    }
  }
  for (const i of INTERFACES) {
    run('ip', ['-n', NS_A, 'link', 'add', i.name, 'address', i.mac, 'type', 'veth', 'peer', 'name', i.peer, 'netns', NS_B]);
    if (i.ipv6) {
      setSysctl(inA, i.name, 'disable_ipv6', 0);
      setSysctl(inB, i.peer, 'disable_ipv6', 0);
    }
    for (const a of i.addresses) {
      const extra = a.ip.includes(':') ? ['nodad'] : [];
      run('ip', ['-n', NS_A, 'addr', 'add', `${a.ip}/${a.prefix}`, 'dev', i.name, ...extra]);
    }
    for (const a of i.peerAddresses) {
      const extra = a.includes(':') ? ['nodad'] : [];
      run('ip', ['-n', NS_B, 'addr', 'add', a, 'dev', i.peer, ...extra]);
    }
    run('ip', ['-n', NS_A, 'link', 'set', i.name, 'up']);
    if (!i.peerDown) {
      run('ip', ['-n', NS_B, 'link', 'set', i.peer, 'up']);
    }
  }
}

// rx_bytes and tx_bytes of every interface of namespace A, as Linux counts them.
function sysCounters() {
  const out = inA('sh', '-c', 'for d in /sys/class/net/*; do echo "$(basename "$d") $(cat "$d/statistics/rx_bytes") $(cat "$d/statistics/tx_bytes")"; done');
  const counters = {};
  for (const line of out.trim().split('\n')) {
    const [name, rx, tx] = line.split(' ');
    counters[name] = { rx, tx };
  }
  return counters;
}


function probe(...args) {
  // Wine's processes must not inherit our pipes (its server outlives the call).
  const r = runInFolder('ip', ['netns', 'exec', NS_A, WINE, PROBE, ...args], { env: wineEnv() });
  assert.strictEqual(r.status, 0, childFailure(`probe ${args[0]}`, r));
}

function dump() {
  const out = path.join(WORK, 'dump.json');
  probe('dump', winePath(out));
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// A dump taken while no counter moved, so that it can be compared with /sys exactly.
function stableDump() {
  for (let attempt = 0; attempt < 5; ++attempt) {
    const beforeCounts = sysCounters();
    const result = dump();
    const afterCounts = sysCounters();
    if (JSON.stringify(beforeCounts) === JSON.stringify(afterCounts)) {
      return { result, counters: afterCounts };
    }
  }
  throw new Error('the counters of namespace A never stood still during a dump');
}

const sorted = (list) => [...list].sort((x, y) => (JSON.stringify(x) < JSON.stringify(y) ? -1 : 1));
const expectedAddresses = (name) => sorted(INTERFACES.find((i) => i.name === name).addresses);
const intervalFigure = (delta) => Math.round((delta / 1024) * 100) / 100;

before(() => setUp());

test('the readers return the interfaces of the namespace with their names, addresses, MACs and counters', () => {
  const { result, counters } = stableDump();
  assert.ok(result.rows, 'GetIfTable2 failed');
  assert.ok(result.adapters, 'GetAdaptersAddresses failed');

  const rowNames = result.rows.map((r) => r.alias).sort();
  assert.deepStrictEqual(rowNames, ['lo', ...INTERFACES.map((i) => i.name)].sort());
  for (const row of result.rows) {
    assert.deepStrictEqual({ rx: row.inOctets, tx: row.outOctets }, counters[row.alias], row.alias);
  }

  for (const i of INTERFACES) {
    const adapter = result.adapters.find((a) => a.name === i.name);
    assert.ok(adapter, `no adapter named ${i.name}`);
    assert.deepStrictEqual(sorted(adapter.addresses), expectedAddresses(i.name), i.name);
    assert.strictEqual(adapter.mac, i.mac, i.name);
  }

  // The table a read builds: lo has no physical address and nv-down no carrier, so only the
  // connected pairs are in it, each with its own counters, addresses and MAC address.
  assert.deepStrictEqual(result.table.map((e) => e.name).sort(), [...CONNECTED].sort());
  for (const entry of result.table) {
    const i = INTERFACES.find((x) => x.name === entry.name);
    assert.strictEqual(entry.received, counters[entry.name].rx, entry.name);
    assert.strictEqual(entry.sent, counters[entry.name].tx, entry.name);
    assert.strictEqual(entry.previousReceived, entry.received, `${entry.name}: one read only`);
    assert.deepStrictEqual(sorted(entry.addresses), expectedAddresses(entry.name), entry.name);
    assert.strictEqual(entry.mac, i.mac, entry.name);
  }
});

test('counters follow the datagrams moved between the namespaces', () => {
  const before = stableDump();
  sendDatagrams('10.77.1.1', 4, 1200);
  const after = stableDump();
  const row = (d) => d.result.rows.find((r) => r.alias === 'nv-ätz0');
  const received = BigInt(row(after).inOctets) - BigInt(row(before).inOctets);
  // Four UDP datagrams of 1,200 bytes with IPv4, UDP and Ethernet headers, plus ARP.
  assert.ok(received >= 4n * (1200n + 8n + 20n + 14n), `received ${received}`);
  const quiet = (d) => d.result.rows.find((r) => r.alias === 'nv-a1');
  assert.strictEqual(quiet(after).inOctets, quiet(before).inOctets);
  // After the traffic every row still carries exactly what Linux counted, in both directions.
  for (const r of after.result.rows) {
    assert.deepStrictEqual({ rx: r.inOctets, tx: r.outOctets }, after.counters[r.alias], r.alias);
  }
});

test('the choice over two reads picks the IPv4 interface that carried traffic in between', async () => {
  const result = await aroundTwoReadings('choose.json', [PROBE, 'choose'], () => {
    sendDatagrams('fd77:3::1', 6, 1400); // IPv6 only: not a candidate however busy
    sendDatagrams('10.77.1.1', 5, 1000);
  });
  const entry = (name) => result.table.find((e) => e.name === name);
  const delta = (e, now, then) => Number(BigInt(e[now]) - BigInt(e[then]));
  const busy = entry('nv-ätz0');
  assert.ok(delta(busy, 'received', 'previousReceived') >= 5 * 1042, 'the datagrams did not arrive');
  assert.ok(delta(entry('nv-6only'), 'received', 'previousReceived') >= 6 * 1462, 'IPv6 datagrams did not arrive');
  assert.strictEqual(delta(entry('nv-a1'), 'received', 'previousReceived'), 0);
  assert.strictEqual(delta(entry('nv-a1'), 'sent', 'previousSent'), 0);

  assert.deepStrictEqual(
    { ...result.chosen, ipInfo: sorted(result.chosen.ipInfo) },
    {
      name: 'nv-ätz0',
      // received bytes give upload, sent bytes give download
      upload: intervalFigure(delta(busy, 'received', 'previousReceived')),
      download: intervalFigure(delta(busy, 'sent', 'previousSent')),
      ipInfo: expectedAddresses('nv-ätz0'),
      macAddr: '02:77:00:00:01:01',
    },
  );
});

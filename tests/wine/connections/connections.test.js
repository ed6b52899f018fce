// The connection tables against sockets a node.exe child opens (a TCP server on 127.0.0.1 and on
// ::1, a client connected to each, a UDP socket of each family), found by their ports with their
// states and owner, and against Linux's /proc/net tables, from which Wine takes its answer.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { ROOT, WINE_VERSION } = require('../support.js');

const monitor = require(path.join(ROOT, 'npm', 'norvane', 'monitor.js'));
const WAIT_MS = 60000;

// Linux's codes of /proc/net/tcp by the package's names.
const LINUX_STATES = {
  '01': 'established', '02': 'synSent', '03': 'synReceived', '04': 'finWait1', '05': 'finWait2',
  '06': 'timeWait', '07': 'closed', '08': 'closeWait', '09': 'lastAck', '0A': 'listen', '0B': 'closing',
};

// One address of /proc/net/tcp or tcp6: 32-bit words in hexadecimal, each in the machine's (little-
// endian) order, then the port in hexadecimal.
function linuxEndpoint(text) {
  const [hex, port] = text.split(':');
  const bytes = [];
  for (let i = 0; i < hex.length; i += 8) {
    const word = hex.slice(i, i + 8);
    for (let j = 6; j >= 0; j -= 2) bytes.push(parseInt(word.slice(j, j + 2), 16));
  }
  const address = bytes.length === 4 ? bytes.join('.') : linuxV6Text(bytes);
  return { address, port: parseInt(port, 16) };
}

function linuxV6Text(bytes) {
  const groups = [];
  for (let i = 0; i < 16; i += 2) groups.push(((bytes[i] << 8) | bytes[i + 1]).toString(16));
  // Only the two forms this suite meets: ::1 and ::.
  const text = groups.join(':');
  if (text === '0:0:0:0:0:0:0:1') return '::1';
  if (text === '0:0:0:0:0:0:0:0') return '::';
  return text;
}

function linuxTcp() {
  const rows = [];
  for (const [file, family] of [['tcp', 4], ['tcp6', 6]]) {
    let text;
    try {
      text = fs.readFileSync(`Z:\\proc\\net\\${file}`, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length < 4) continue;
      const local = linuxEndpoint(f[1]);
      const remote = linuxEndpoint(f[2]);
      rows.push({ family, localAddress: local.address, localPort: local.port, remoteAddress: remote.address, remotePort: remote.port, state: LINUX_STATES[f[3]] });
    }
  }
  return rows;
}

const CHILD = `
const net = require('node:net'), dgram = require('node:dgram'), fs = require('node:fs');
const out = process.argv[1];
const ports = {};
function listen(host) {
  return new Promise((resolve, reject) => {
    const server = net.createServer((socket) => socket.on('error', () => {}));
    server.once('error', reject);
    server.listen(0, host, () => {
      const client = net.connect(server.address().port, host, () => resolve({ server: server.address().port, client: client.localPort }));
      client.once('error', reject);
    });
  });
}
function bind(type, host) {
  return new Promise((resolve, reject) => {
    const s = dgram.createSocket(type);
    s.once('error', reject);
    s.bind(0, host, () => resolve(s.address().port));
  });
}
(async () => {
  ports.tcp4 = await listen('127.0.0.1');
  ports.udp4 = await bind('udp4', '127.0.0.1');
  try { ports.tcp6 = await listen('::1'); ports.udp6 = await bind('udp6', '::1'); } catch { ports.v6 = false; }
  fs.writeFileSync(out + '.tmp', JSON.stringify(ports));
  fs.renameSync(out + '.tmp', out);
  setTimeout(() => {}, 120000);
})();
`;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-connections-'));
const children = [];
let child;
after(() => {
  for (const c of children) if (c.exitCode === null) c.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

async function startChild() {
  for (const c of children) if (c.exitCode === null) c.kill();
  const out = path.join(work, `ports-${children.length}.json`);
  const stderr = fs.openSync(path.join(work, 'stderr'), 'w');
  child = spawn(process.execPath, ['-e', CHILD, out], { stdio: ['ignore', 'ignore', stderr], windowsHide: true });
  children.push(child);
  fs.closeSync(stderr);
  const end = Date.now() + WAIT_MS;
  while (!fs.existsSync(out)) {
    if (child.exitCode !== null || Date.now() > end) {
      throw new Error(`the child did not open its sockets (exit ${child.exitCode}); its standard error:\n${fs.readFileSync(path.join(work, 'stderr'), 'utf8')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// Wine 10 names the Windows process that holds each socket of Wine's own. Wine 8 names it for
// some (in these runs: IPv4 connecting and UDP sockets) and writes 0, no owner, for others (the
// listening socket, the sockets it accepted, now and then an IPv6 one); the sockets of Linux
// programs have no owner under either.
function assertOwner(row, what) {
  if (WINE_VERSION === 8 && !('pid' in row)) return;
  assert.strictEqual(row.pid, child.pid, `${what}: owned by the child`);
}

const KEYS = ['family', 'localAddress', 'localPort', 'remoteAddress', 'remotePort', 'state', 'pid'];

test("a child's listening and connected sockets, with their addresses, ports, states and owner", async () => {
  const ports = await startChild();
  const { tcp, udp, tcpStates } = monitor.getConnections();
  // Under Wine 8 the child's listen on ::1 failed in one run of four; under Wine 10 it works.
  if (WINE_VERSION === 10) assert.notStrictEqual(ports.v6, false, 'the child opened its IPv6 sockets');
  const owned = [];
  const families = ports.v6 === false ? [[4, '127.0.0.1']] : [[4, '127.0.0.1'], [6, '::1']];
  for (const [family, host] of families) {
    const p = ports[`tcp${family}`];
    const mine = tcp.filter((r) => r.family === family && (r.localPort === p.server || r.localPort === p.client));
    const shown = mine.map((r) => `${r.localAddress}:${r.localPort}>${r.remoteAddress}:${r.remotePort} ${r.state}`).sort();
    const none = family === 4 ? '0.0.0.0' : '::';
    assert.deepStrictEqual(
      shown,
      [
        `${host}:${p.client}>${host}:${p.server} established`,
        `${host}:${p.server}>${host}:${p.client} established`,
        `${host}:${p.server}>${none}:0 listen`,
      ].sort(),
      `IPv${family}`,
    );
    for (const row of mine) {
      assert.deepStrictEqual(Object.keys(row).filter((k) => !KEYS.includes(k)), []);
      assertOwner(row, `IPv${family} ${row.state} ${row.localPort}`);
    }
    const datagram = udp.filter((r) => r.family === family && r.localPort === ports[`udp${family}`]);
    assert.strictEqual(datagram.length, 1, `the UDP socket of IPv${family}: ${JSON.stringify(udp)}`);
    assert.strictEqual(datagram[0].localAddress, host);
    assertOwner(datagram[0], `IPv${family} UDP`);
    owned.push(...mine, datagram[0]);
  }
  assert.ok(owned.some((r) => r.pid === child.pid), 'at least one of the child\'s sockets names it');
  // Each row counted once under its state.
  const counted = {};
  for (const r of tcp) if (r.state) counted[r.state] = (counted[r.state] || 0) + 1;
  for (const [state, count] of Object.entries(tcpStates)) assert.strictEqual(count, counted[state] || 0, state);
  assert.ok(tcpStates.listen >= families.length && tcpStates.established >= 2 * families.length, JSON.stringify(tcpStates));

  // The Promise form, collected on the extension's own thread, gives the same rows.
  const later = await monitor.getConnectionsAsync();
  const listening = (rows) => rows.filter((r) => r.localPort === ports.tcp4.server && r.state === 'listen').map((r) => JSON.stringify(r));
  assert.deepStrictEqual(listening(later.tcp), listening(tcp));
  assert.strictEqual(listening(later.tcp).length, 1);
});

test("every bound row is one of Linux's own, and the child's sockets are in both", async () => {
  const ports = await startChild();
  const key = (r) => `${r.family} ${r.localAddress}:${r.localPort} ${r.remoteAddress}:${r.remotePort} ${r.state}`;
  // Sockets come and go on the machine between the two readings: Linux's table is read on both
  // sides of ours, and a row of ours must be in one of them.
  const before = new Set(linuxTcp().map(key));
  const { tcp } = monitor.getConnections();
  const afterRows = new Set(linuxTcp().map(key));
  // Wine 10 also lists its sockets that are not bound yet (state closed, port 0), which Linux's
  // table leaves out.
  const bound = tcp.filter((r) => !(r.state === 'closed' && r.localPort === 0));
  const missing = bound.map(key).filter((k) => !before.has(k) && !afterRows.has(k));
  assert.deepStrictEqual(missing, [], "rows Linux's tables do not hold");
  const p = ports.tcp4;
  for (const k of [`4 127.0.0.1:${p.server} 0.0.0.0:0 listen`, `4 127.0.0.1:${p.client} 127.0.0.1:${p.server} established`]) {
    assert.ok(before.has(k) && tcp.some((r) => key(r) === k), k);
  }
  if (WINE_VERSION === 8) {
    // Wine 8 reads every socket of the namespace: what Linux lists in both readings, it lists too.
    const ours = new Set(tcp.map(key));
    const steady = [...before].filter((k) => afterRows.has(k) && !ours.has(k));
    assert.deepStrictEqual(steady, [], 'Linux rows that Wine 8 left out');
  }
});

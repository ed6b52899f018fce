// Helpers of the checks that the network drivers run with the Linux node, as root, in the two
// namespaces the driver made (A, where the Wine prefix's wineserver starts, and B): commands in
// either namespace, veth pairs from A to B, datagrams from B to A only, and a Windows program in A
// that reads twice with the check's own traffic in between.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { childFailure } = require('./support.js');

const { WINE, WINE_VERSION, winePath } = require('./wine_env.js');
// Each Wine's link speed for every interface, whatever Linux says (a veth pair: 10 Gbit/s): Wine 8
// reports 0, which the readers give as no speed at all; Wine 10 reports 1,000,000 bit/s.
const WINE_LINK_SPEED = { 8: null, 10: 1000000 }[WINE_VERSION];
// A bound on each command and on the wait for a first reading that only a hang reaches.
const CALL_TIMEOUT = 60000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs a Linux command; gives its output, throws with its error output when it fails.
function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: CALL_TIMEOUT });
  if (r.error || r.status !== 0) {
    throw new Error(`${cmd} ${args.join(' ')}: ${r.error || r.stderr || 'exit ' + r.status}`);
  }
  return r.stdout;
}

// The helpers bound to one driver's namespaces `nsA` and `nsB`, its prefix and work folder.
function namespaces({ nsA, nsB, prefix, work }) {
  const inA = (...args) => run('ip', ['netns', 'exec', nsA, ...args]);
  const inB = (...args) => run('ip', ['netns', 'exec', nsB, ...args]);
  const wineEnv = (extra = {}) => ({ ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', ...extra });

  // No IPv6 at all: its neighbour and router chatter would move the counters unasked.
  function disableIpv6() {
    for (const runner of [inA, inB]) {
      runner('sh', '-c', 'echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6');
    }
  }

  // A veth pair: `name` with `address` in A, `peer` (with `peerAddress` if given) in B; both up
  // unless `down` or `peerDown` says otherwise.
  function addPair(i) {
    run('ip', ['-n', nsA, 'link', 'add', i.name, 'type', 'veth', 'peer', 'name', i.peer, 'netns', nsB]);
    run('ip', ['-n', nsA, 'addr', 'add', i.address, 'dev', i.name]);
    if (i.peerAddress) {
      run('ip', ['-n', nsB, 'addr', 'add', i.peerAddress, 'dev', i.peer]);
    }
    if (!i.down) {
      run('ip', ['-n', nsA, 'link', 'set', i.name, 'up']);
    }
    if (!i.peerDown) {
      run('ip', ['-n', nsB, 'link', 'set', i.peer, 'up']);
    }
  }

  function sendDatagrams(target, count, size) {
    // From namespace B to an address of namespace A, nothing else.
    const family = target.includes(':') ? 'AF_INET6' : 'AF_INET';
    inB('python3', '-c',
      `import socket\ns = socket.socket(socket.${family}, socket.SOCK_DGRAM)\n` +
      `for _ in range(${count}):\n    s.sendto(b"x" * ${size}, ("${target}", 9))\n`);
  }

  // Runs `program` (a Windows program and its first arguments) under Wine in A with three more
  // arguments: the file it writes its JSON to (`name` in the work folder), the file it makes
  // after its first reading and the file it waits for before its second. `between` runs between
  // the two readings; gives the program's JSON. The program is ended on every path.
  async function aroundTwoReadings(name, program, between) {
    const out = path.join(work, name);
    const ready = path.join(work, 'ready');
    const go = path.join(work, 'go');
    for (const f of [out, ready, go]) {
      fs.rmSync(f, { force: true });
    }
    // Wine's processes must not inherit our pipes (its server outlives the call); the standard
    // error goes to a file, for the failure message.
    const stderrFile = path.join(work, `${name}.stderr`);
    const stderr = fs.openSync(stderrFile, 'w');
    const child = spawn('ip', ['netns', 'exec', nsA, WINE, ...program, winePath(out), winePath(ready), winePath(go)],
      { env: wineEnv(), stdio: ['ignore', 'ignore', stderr] });
    fs.closeSync(stderr);
    const exited = new Promise((resolve) => child.on('exit', resolve));
    try {
      for (let waited = 0; !fs.existsSync(ready); waited += 50) {
        if (child.exitCode !== null) {
          assert.fail(childFailure(`${program.join(' ')}, before its first reading,`, { status: child.exitCode, stderr: fs.readFileSync(stderrFile, 'utf8') }));
        }
        assert.ok(waited < CALL_TIMEOUT, `${program.join(' ')} never made its first reading`);
        await sleep(50);
      }
      await between();
      fs.writeFileSync(go, 'go\n');
      const status = await exited;
      assert.strictEqual(status, 0, childFailure(program.join(' '), { status, stderr: fs.readFileSync(stderrFile, 'utf8') }));
    } finally {
      if (child.exitCode === null) {
        fs.writeFileSync(go, 'go\n'); // lets the program end by itself
        const ended = await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]);
        if (!ended) {
          child.kill('SIGKILL');
        }
      }
    }
    return JSON.parse(fs.readFileSync(out, 'utf8'));
  }

  return { inA, inB, wineEnv, disableIpv6, addPair, sendDatagrams, aroundTwoReadings };
}

module.exports = { WINE, WINE_VERSION, WINE_LINK_SPEED, CALL_TIMEOUT, sleep, winePath, run, namespaces };

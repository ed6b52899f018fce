// Which interface counter becomes which figure, without root (run by counter_direction.driver.sh,
// not a suite of its own): the real interface readers run in the probe program against a stand-in
// iphlpapi.dll (tests/wine/fixtures/disks_network) with one interface whose received bytes grow
// by 3 KiB and whose sent bytes grow by 1 KiB per table read, from 7 MiB and 1 MiB. `upload` is
// the received amount and `download` the sent one, so a swap anywhere from the reader to the
// records shows as 1 where 3 is expected. (The namespace suite checks the same against real
// traffic, as root.)
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { childFailure, fixturesDir, runInFolder } = require('../support.js');

const MiB = 1024 * 1024;
const RECEIVED = { base: 7 * MiB, step: 3 * 1024 };
const SENT = { base: 1 * MiB, step: 1024 };

// A folder with the probe and the stand-in beside it. The driver's override (iphlpapi native
// first, then Wine's own) makes Wine take the stand-in where it lies beside a program, that is for
// this probe only; node.exe finds none beside it and keeps Wine's.
let dir;
test.before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-direction-'));
  const fixtures = path.join(fixturesDir, 'disks_network');
  fs.copyFileSync(path.join(fixtures, 'network_probe.exe'), path.join(dir, 'network_probe.exe'));
  fs.copyFileSync(path.join(fixtures, 'iphlpapi_standin', 'iphlpapi.dll'), path.join(dir, 'iphlpapi.dll'));
});
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// Wine takes its DLL overrides from the environment its first process started with, not from a
// child's environment block, so the override comes from the driver.
// The probe's standard error goes to a file, for the failure message.
const probeOptions = (stderrFile) => ({ stdio: ['ignore', 'ignore', fs.openSync(stderrFile, 'w')], windowsHide: true });

// How many table reads a counter pair is after the stand-in's start: the same whole number for
// both, or an assertion failure naming the pair.
function readsSinceStart(received, sent) {
  const r = (Number(received) - RECEIVED.base) / RECEIVED.step;
  const s = (Number(sent) - SENT.base) / SENT.step;
  assert.ok(Number.isInteger(r) && r > 0 && r === s, `received ${received}, sent ${sent}`);
  return r;
}

const kib = (bytes) => Math.round((Number(bytes) / 1024) * 100) / 100;

test('the reader, the table and the cumulative records keep received and sent apart', () => {
  const out = path.join(dir, 'dump.json');
  const r = runInFolder(path.join(dir, 'network_probe.exe'), ['dump', out], { timeout: 60000 });
  assert.strictEqual(r.status, 0, childFailure('network_probe dump', r));
  const dump = JSON.parse(fs.readFileSync(out, 'utf8'));
  // The stand-in must really be the one answering: a real interface has other names.
  assert.deepStrictEqual(dump.rows.map((row) => row.alias), ['scripted0']);
  readsSinceStart(dump.rows[0].inOctets, dump.rows[0].outOctets);
  assert.deepStrictEqual(dump.table.map((entry) => entry.name), ['scripted0']);
  const [entry] = dump.table;
  readsSinceStart(entry.received, entry.sent);
  assert.deepStrictEqual(dump.records, [{ name: 'scripted0', upload: kib(entry.received), download: kib(entry.sent) }]);
});

test('the current-network choice measures received as upload and sent as download', async () => {
  const out = path.join(dir, 'choose.json');
  const ready = path.join(dir, 'ready');
  const go = path.join(dir, 'go');
  const stderrFile = path.join(dir, 'choose.stderr');
  const options = probeOptions(stderrFile);
  const child = spawn(path.join(dir, 'network_probe.exe'), ['choose', out, ready, go], options);
  fs.closeSync(options.stdio[2]);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const deadline = Date.now() + 60000;
    while (!fs.existsSync(ready)) {
      assert.ok(Date.now() < deadline, 'the probe never read its first table');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    fs.writeFileSync(go, 'go\n');
    const status = await exited;
    assert.strictEqual(status, 0, childFailure('network_probe choose', { status, stderr: fs.readFileSync(stderrFile, 'utf8') }));
  } finally {
    child.kill();
  }
  const { chosen, table } = JSON.parse(fs.readFileSync(out, 'utf8'));
  const [entry] = table;
  const reads = readsSinceStart(entry.received, entry.sent) - readsSinceStart(entry.previousReceived, entry.previousSent);
  assert.ok(reads >= 1, `no table read between the two samples: ${JSON.stringify(entry)}`);
  assert.strictEqual(chosen.name, 'scripted0');
  assert.strictEqual(chosen.upload, reads * 3);
  assert.strictEqual(chosen.download, reads * 1);
});

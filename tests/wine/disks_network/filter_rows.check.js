// Windows' interface table with its filter rows, under Wine (run by counter_direction.driver.sh,
// not a suite of its own): a copy of node.exe beside the stand-in iphlpapi.dll, told by
// NORVANE_STANDIN_IF_TABLE to answer GetIfTable2 as a Windows host with Hyper-V does (Ethernet
// and three filter rows over it, the host's vEthernet and its filter row, loopback, Teredo), takes
// a monitor sample; the exporter then serves that sample. Per table read Ethernet moves 5 KiB in
// and 2 KiB out, vEthernet 4 KiB and 1 KiB of the same traffic, Teredo 512 bytes each way; so the
// machine's traffic is Ethernet's alone, where a sum over every row would be more than five times
// as much and a sum over every listed interface nearly twice.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Registry } = require('prom-client');
const { childFailure, fixturesDir, runInFolder } = require('../support.js');
const { PACKAGE_DIR, parseExposition } = require('../cli/cli_support.js');

const KiB = 1024;
const EXPECTED = [
  ['Loopback Pseudo-Interface 1', 'loopback', 0, 0],
  ['Ethernet', 'physical', 5 * KiB, 2 * KiB],
  ['vEthernet (External)', 'virtual', 4 * KiB, KiB],
  ['Teredo Tunneling Pseudo-Interface', 'tunnel', 512, 512],
];

// node.exe takes iphlpapi.dll from its own folder first (the driver's override puts native before
// Wine's own), so a copy of it beside the stand-in reads the stand-in's table; the suite's own
// node.exe, elsewhere, keeps Wine's.
let dir;
let sample;
test.before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-filter-rows-'));
  fs.copyFileSync(process.execPath, path.join(dir, 'node.exe'));
  fs.copyFileSync(path.join(fixturesDir, 'disks_network', 'iphlpapi_standin', 'iphlpapi.dll'), path.join(dir, 'iphlpapi.dll'));
  const r = runInFolder(path.join(dir, 'node.exe'), (folder) => [path.join(__dirname, 'filter_rows.sampler.js'), path.join(folder, 'sample.json'), PACKAGE_DIR], {
    env: { NORVANE_STANDIN_IF_TABLE: 'windows' },
    files: ['sample.json'],
    timeout: 120000,
  });
  assert.strictEqual(r.status, 0, childFailure('filter_rows.sampler.js', r));
  sample = JSON.parse(r.files['sample.json']);
});
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

test('the monitor lists each interface once with its kind and sums the physical adapters only', () => {
  // The stand-in must be the one answering: Wine's own interfaces have other names.
  assert.deepStrictEqual(
    sample.interfaces.map((n) => [n.name, n.kind]),
    EXPECTED.map(([name, kind]) => [name, kind]),
  );
  // The whole number of table reads the counters are at: the same for every interface.
  const reads = sample.interfaces[1].receivedBytes / (5 * KiB);
  assert.ok(Number.isInteger(reads) && reads >= 2, `Ethernet received ${sample.interfaces[1].receivedBytes}`);
  sample.interfaces.forEach((n, i) => {
    const [, , received, sent] = EXPECTED[i];
    assert.deepStrictEqual([n.receivedBytes, n.sentBytes], [reads * received, reads * sent], n.name);
  });
  const ethernet = sample.interfaces[1];
  assert.ok(ethernet.receivedBytesPerSecond > 0, 'rates against the baseline');
  assert.deepStrictEqual(sample.network, {
    interfaces: 1,
    receivedBytes: ethernet.receivedBytes,
    sentBytes: ethernet.sentBytes,
    receivedBytesPerSecond: ethernet.receivedBytesPerSecond,
    sentBytesPerSecond: ethernet.sentBytesPerSecond,
  });
});

test('the exporter serves one series per interface with its kind; those of kind "physical" add up to the monitor\'s sum', async () => {
  const { registerMetrics } = require(path.join(PACKAGE_DIR, 'prometheus.js'));
  const registry = new Registry();
  registerMetrics(registry, { collectors: ['network'], monitor: { sample: async () => sample, close() {} } });
  const families = parseExposition(await registry.metrics());
  for (const [name, field, total] of [
    ['norvane_network_receive_bytes_total', 'receivedBytes', sample.network.receivedBytes],
    ['norvane_network_transmit_bytes_total', 'sentBytes', sample.network.sentBytes],
  ]) {
    const series = families.get(name).samples;
    assert.deepStrictEqual(
      series.map((s) => [s.labels.interface, s.labels.kind, s.value]),
      sample.interfaces.map((n) => [n.name, n.kind, n[field]]),
      name,
    );
    const physical = series.filter((s) => s.labels.kind === 'physical');
    assert.deepStrictEqual(physical.map((s) => s.labels.interface), ['Ethernet'], name);
    assert.strictEqual(physical.reduce((sum, s) => sum + s.value, 0), total, name);
  }
});

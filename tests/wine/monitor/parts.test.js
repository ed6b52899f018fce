// createMonitor({ parts }): a sample of the parts asked for and of no other, under every way a
// sample is taken, the extension's list of parts against the package's, and bad parts refused.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { PACKAGE_DIR, monitorModule } = require('./monitor_support.js');
const { runInFolder } = require('../support.js');

const { createMonitor } = monitorModule;
const { SAMPLE_PARTS } = require(path.join(PACKAGE_DIR, 'sample_parts.js'));
const { EXTENSION_PATH, loadBinary } = require(path.join(PACKAGE_DIR, 'binary.js'));

// Each set of parts and the keys its samples have, in the sample's order.
const CASES = [
  [['cpu'], ['time', 'interval', 'cpu']],
  [['memory', 'cpu'], ['time', 'interval', 'cpu', 'memory']],
  [['processes'], ['time', 'interval', 'processes']],
  [['network'], ['time', 'interval', 'network']],
  [['interfaces'], ['time', 'interval', 'interfaces']],
  [['volumes', 'disks', 'gpus'], ['time', 'interval', 'disks', 'volumes', 'gpus']],
  [['cpu', 'cpu'], ['time', 'interval', 'cpu']],
  // Wine gives the power status, but neither the GPU's nor the thermal zones' counters, so those
  // two parts stay absent even when asked for.
  [['power'], ['time', 'interval', 'power']],
  [['temperatures', 'gpuProcesses', 'cpu'], ['time', 'interval', 'cpu']],
  [undefined, ['time', 'interval', ...SAMPLE_PARTS.filter((p) => p !== 'gpuProcesses' && p !== 'temperatures')]],
];

test('the extension names the same parts, in the same order, as the package', () => {
  assert.deepStrictEqual([...loadBinary(EXTENSION_PATH).sampleParts], [...SAMPLE_PARTS]);
  assert.deepStrictEqual(SAMPLE_PARTS, ['cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'gpus', 'gpuProcesses', 'temperatures', 'power']);
});

test('a monitor of some parts gives those keys and no other, synchronously, as a Promise and in a watch loop', async () => {
  for (const [parts, keys] of CASES) {
    const monitor = createMonitor(parts === undefined ? undefined : { parts });
    try {
      const first = monitor.sampleSync();
      assert.deepStrictEqual(Object.keys(first), keys, `sampleSync of ${parts}`);
      assert.ok(first.interval > 0, 'measured against the baseline of the same parts');
      assert.deepStrictEqual(Object.keys(await monitor.sample()), keys, `sample() of ${parts}`);
      for await (const s of monitor.watch({ interval: 20 })) {
        assert.deepStrictEqual(Object.keys(s), keys, `watch of ${parts}`);
        break;
      }
    } finally {
      monitor.close();
    }
  }
});

test('a part alone has the figures it has among all parts', async () => {
  const all = createMonitor();
  const cpu = createMonitor({ parts: ['cpu'] });
  const traffic = createMonitor({ parts: ['network'] });
  const processes = createMonitor({ parts: ['processes'] });
  try {
    const full = all.sampleSync();
    const c = cpu.sampleSync();
    assert.strictEqual(c.cpu.processors.length, os.cpus().length);
    assert.strictEqual(c.cpu.processors.length, full.cpu.processors.length);
    assert.ok(c.cpu.usage >= 0 && c.cpu.usage <= 100, 'a load over the interval since its own baseline');
    // The traffic is summed from the interfaces' reading, taken though the interfaces are not shown.
    const physical = full.interfaces.filter((n) => n.kind === 'physical');
    const t = traffic.sampleSync();
    assert.strictEqual(t.network.interfaces, physical.length);
    assert.strictEqual(t.network.interfaces, full.network.interfaces);
    const p = processes.sampleSync();
    assert.ok(p.processes.some((entry) => entry.pid === process.pid), 'this process is listed');
    assert.ok(p.processes.some((entry) => entry.pid === process.pid && entry.cpuUsage !== undefined), 'with a usage against its own baseline');
  } finally {
    for (const m of [all, cpu, traffic, processes]) m.close();
  }
});

test('parts that are not an array of part names are refused before anything starts', () => {
  const cases = [
    ['cpu', TypeError],
    [{ cpu: true }, TypeError],
    [null, TypeError],
    [[], RangeError],
    [['CPU'], RangeError],
    [['time'], RangeError],
    [['cpu', 'temperature'], RangeError],
    [[1], TypeError],
    [['cpu', undefined], TypeError],
  ];
  for (const [parts, Kind] of cases) {
    assert.throws(
      () => createMonitor({ parts }),
      (error) => error instanceof Kind && error.code === 'ERR_NORVANE_INVALID_OPTION' && /part/.test(error.message),
      `parts ${JSON.stringify(parts)}`,
    );
  }
});

test('the extension itself refuses parts it does not know', () => {
  const { Sampler } = loadBinary(EXTENSION_PATH);
  for (const [parts, Kind] of [
    ['cpu', TypeError],
    [[7], TypeError],
    [[], RangeError],
    [['cpus'], RangeError],
    [['a-name-longer-than-any-part-name-there-is'], RangeError],
  ]) {
    assert.throws(() => new Sampler(parts), (error) => error instanceof Kind && error.code === 'ERR_NORVANE_INVALID_ARG', JSON.stringify(parts));
  }
  const sampler = new Sampler(['memory']);
  try {
    assert.deepStrictEqual(Object.keys(sampler.sampleSync()), ['time', 'interval', 'memory']);
  } finally {
    sampler.close();
  }
});

// The processors' reading says once per monitor, on the debug channel, that Wine refuses the idle
// states' times: a monitor that takes that reading says so, and one that was not asked for the
// processors never makes the query.
const IDLE_LINE = /^norvane: processor idle time fell back: NtQuerySystemInformation\(SystemProcessorIdleInformation\)/m;

test('a monitor makes the processors\' query only when asked for them (NORVANE_DEBUG=1 shows it)', () => {
  const cases = [
    [['memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'gpus'], false],
    [['cpu'], true],
    [['network', 'cpu'], true],
    [undefined, true],
  ];
  for (const [parts, queried] of cases) {
    const script = `const m = require(${JSON.stringify(path.join(PACKAGE_DIR, 'monitor.js'))}).createMonitor(${JSON.stringify(parts === undefined ? undefined : { parts })});
      m.sampleSync(); m.sampleSync(); m.close();`;
    const r = runInFolder(process.execPath, ['-e', script], { env: { NORVANE_DEBUG: '1' } });
    assert.strictEqual(r.status, 0, r.stderr);
    assert.strictEqual(IDLE_LINE.test(r.stderr), queried, `parts ${JSON.stringify(parts)}: ${r.stderr}`);
  }
});

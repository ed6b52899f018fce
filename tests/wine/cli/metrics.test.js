// The Prometheus metrics: the text a scrape gives (names, units, labels, help lines) from the real
// records, the exact conversion of fixed records, series left out when a figure is missing, one
// collection pass shared by the scrapes that arrive while it runs (the HTTP side: exporter.test.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Registry } = require('prom-client');
const { PACKAGE_DIR, RECORDS, parseExposition, standInApi } = require('./cli_support.js');

const norvane = require(path.join(PACKAGE_DIR, 'index.js'));
const PROMETHEUS = path.join(PACKAGE_DIR, 'prometheus.js');
const MiB = 2 ** 20;
const GiB = 2 ** 30;

// Every family the exporter defines, with its labels; a name says its unit.
const FAMILIES = {
  host_boot_time_seconds: [],
  host_uptime_seconds: [],
  cpu_usage_ratio: [],
  cpu_logical_cores: [],
  cpu_physical_cores: [],
  cpu_frequency_hertz: [],
  memory_total_bytes: [],
  memory_used_bytes: [],
  memory_free_bytes: [],
  swap_total_bytes: [],
  swap_used_bytes: [],
  swap_free_bytes: [],
  volume_size_bytes: ['mount', 'name'],
  volume_used_bytes: ['mount', 'name'],
  volume_free_bytes: ['mount', 'name'],
  disk_read_bytes: [],
  disk_written_bytes: [],
  network_received_bytes: ['interface'],
  network_sent_bytes: ['interface'],
  gpu_memory_used_bytes: ['model'],
  gpu_memory_total_bytes: ['model'],
  gpu_usage_ratio: ['model'],
  process_cpu_ratio: [],
  process_resident_memory_bytes: [],
};

async function scrape(registerMetrics, options) {
  const registry = new Registry();
  registerMetrics(registry, options);
  return parseExposition(await registry.metrics());
}

function values(families, name) {
  return families.get(`norvane_${name}`).samples.map((s) => s.value);
}

// prometheus.js with a stand-in Promise API answering with `answers`; every call is counted.
function withRecords(answers) {
  const { calls, api } = standInApi(answers);
  return {
    calls,
    register: (registry, options) => require(PROMETHEUS).registerMetrics(registry, { ...options, api }),
  };
}

test('a scrape of the real records: every family once, help and type lines, units and labels', async () => {
  const { registerMetrics } = require(PROMETHEUS);
  const families = await scrape(registerMetrics);
  assert.deepStrictEqual(
    [...families.keys()],
    Object.keys(FAMILIES).map((n) => `norvane_${n}`),
  );
  for (const [name, labels] of Object.entries(FAMILIES)) {
    const f = families.get(`norvane_${name}`);
    assert.strictEqual(f.type, 'gauge', name);
    assert.match(f.help, /^[A-Z][^\n]+\.$/, `${name}: one sentence of help`);
    assert.match(name, /_(seconds|ratio|hertz|bytes|cores)$/, `${name}: a base unit or a count`);
    if (name.endsWith('_bytes')) assert.match(f.help, /bytes/i, name);
    if (name.endsWith('_ratio')) assert.match(f.help, /\(0-1\)/, name);
    for (const s of f.samples) {
      assert.deepStrictEqual(Object.keys(s.labels).sort(), [...labels].sort(), name);
      assert.ok(Number.isFinite(s.value) && s.value >= 0, `${name} ${s.value}`);
      if (name.endsWith('_bytes')) assert.ok(Number.isInteger(s.value), `${name} ${s.value}`);
      if (name.endsWith('_ratio')) assert.ok(s.value <= 1, `${name} ${s.value}`);
    }
  }
  for (const name of ['network_received_bytes', 'network_sent_bytes']) {
    assert.match(families.get(`norvane_${name}`).help, /counter/, 'interface totals are said to be counters');
  }

  // The figures are the records' figures in base units.
  const memory = norvane.getMemoryInfo();
  assert.deepStrictEqual(values(families, 'memory_total_bytes'), [memory.total * MiB]);
  // Wine reports the Linux host's swap: no series on a host without it.
  assert.deepStrictEqual(
    values(families, 'swap_total_bytes'),
    memory.swapTotal === undefined ? [] : [memory.swapTotal * MiB],
  );
  const cpu = norvane.getCpuInfo();
  assert.deepStrictEqual(values(families, 'cpu_logical_cores'), [cpu.logicalCores]);
  // The clock is read afresh by every call and moves on a host whose processor changes its clock,
  // so the scrape's own figure is checked for being whole MHz; the conversion of a fixed figure is
  // checked with the fixed records.
  const hertz = values(families, 'cpu_frequency_hertz');
  assert.strictEqual(hertz.length, cpu.frequency > 0 ? 1 : 0, `clock ${hertz}`);
  for (const h of hertz) assert.ok(h > 0 && h % 1e6 === 0, `clock ${h} Hz`);
  const host = norvane.getHostInfo();
  const [boot] = values(families, 'host_boot_time_seconds');
  assert.ok(Math.abs(boot - host.bootTime.getTime() / 1000) <= 1, `boot ${boot}`);
  const disks = norvane.getDiskInfo().disks;
  const size = families.get('norvane_volume_size_bytes').samples;
  assert.deepStrictEqual(
    size.map((s) => [s.labels.mount, s.labels.name, s.value]),
    disks.map((d) => [d.mount, d.name, d.totalSpace * GiB]),
  );
  const gpu = norvane.getGpuInfo();
  assert.deepStrictEqual(families.get('norvane_gpu_memory_total_bytes').samples, [
    { labels: { model: gpu.model }, value: Math.round(gpu.memoryTotal * MiB) },
  ]);
  assert.strictEqual(values(families, 'process_resident_memory_bytes').length, 1);
});

test('fixed records become exact base-unit figures, received and sent the right way round', async () => {
  const stand_in = withRecords(RECORDS);
  const registry = new Registry();
  stand_in.register(registry);
  const families = parseExposition(await registry.metrics());
  const expected = {
    host_boot_time_seconds: [[{}, Date.parse('2026-12-01T08:00:00Z') / 1000]],
    host_uptime_seconds: [[{}, 86400]],
    cpu_usage_ratio: [[{}, 0.37]],
    cpu_logical_cores: [[{}, 8]],
    cpu_physical_cores: [[{}, 4]],
    cpu_frequency_hertz: [[{}, 3600000000]],
    memory_total_bytes: [[{}, 16384 * MiB]],
    memory_used_bytes: [[{}, 10240 * MiB]],
    memory_free_bytes: [[{}, 6144 * MiB]],
    swap_total_bytes: [[{}, 8192 * MiB]],
    swap_used_bytes: [[{}, 4096 * MiB]],
    swap_free_bytes: [[{}, 4096 * MiB]],
    volume_size_bytes: [
      [{ mount: 'C:', name: 'System' }, 237 * GiB],
      [{ mount: 'D:\\Data', name: '' }, 926 * GiB],
    ],
    volume_used_bytes: [
      [{ mount: 'C:', name: 'System' }, 200 * GiB],
      [{ mount: 'D:\\Data', name: '' }, 500 * GiB],
    ],
    volume_free_bytes: [
      [{ mount: 'C:', name: 'System' }, 37 * GiB],
      [{ mount: 'D:\\Data', name: '' }, 426 * GiB],
    ],
    disk_read_bytes: [[{}, 12800]],
    disk_written_bytes: [[{}, 256]],
    network_received_bytes: [
      [{ interface: 'Ethernet' }, 1536],
      [{ interface: 'Wi-Fi "2"' }, 1073741824],
    ],
    network_sent_bytes: [
      [{ interface: 'Ethernet' }, 2304],
      [{ interface: 'Wi-Fi "2"' }, 10],
    ],
    gpu_memory_used_bytes: [[{ model: 'Test GPU 4000' }, 1294529987]],
    gpu_memory_total_bytes: [[{ model: 'Test GPU 4000' }, 8192 * MiB]],
    gpu_usage_ratio: [[{ model: 'Test GPU 4000' }, 0.12]],
    // 150 % of one logical processor, of 8.
    process_cpu_ratio: [[{}, 0.1875]],
    process_resident_memory_bytes: [[{}, 105381888]],
  };
  for (const [name, samples] of Object.entries(expected)) {
    assert.deepStrictEqual(
      families.get(`norvane_${name}`).samples,
      samples.map(([labels, value]) => ({ labels, value })),
      name,
    );
  }
  assert.strictEqual(families.size, Object.keys(expected).length);
});

test('a figure that cannot be had leaves its series out, not a 0', async () => {
  const broken = new Error('collector failed');
  const cases = [
    ['no adapter', { getGpuInfo: null }, ['gpu_memory_used_bytes', 'gpu_memory_total_bytes', 'gpu_usage_ratio']],
    [
      'no swap',
      { getMemoryInfo: { total: 16384, usage: 62.5, used: 10240, free: 6144 } },
      ['swap_total_bytes', 'swap_used_bytes', 'swap_free_bytes'],
    ],
    [
      'memory status unreadable',
      { getMemoryInfo: { total: 0, usage: 0, used: 0, free: 0 } },
      ['memory_total_bytes', 'memory_used_bytes', 'memory_free_bytes', 'swap_total_bytes', 'swap_used_bytes', 'swap_free_bytes'],
    ],
    [
      'CPU call failed',
      { getCpuInfo: broken },
      ['cpu_usage_ratio', 'cpu_logical_cores', 'cpu_physical_cores', 'cpu_frequency_hertz', 'process_cpu_ratio'],
    ],
    [
      'clock and core counts not given',
      { getCpuInfo: { ...RECORDS.getCpuInfo, frequency: 0, physicalCores: 0, logicalCores: 0 } },
      ['cpu_frequency_hertz', 'cpu_physical_cores', 'cpu_logical_cores', 'process_cpu_ratio'],
    ],
    [
      'process not found',
      { getCurrentProcessInfo: { pid: 4242, name: 'Unknown', startTime: 0, runTime: 1797800000, usedMemory: 0 } },
      ['process_cpu_ratio', 'process_resident_memory_bytes'],
    ],
    ['host call failed', { getHostInfo: broken }, ['host_boot_time_seconds', 'host_uptime_seconds']],
    [
      'disk call failed',
      { getDiskInfo: broken },
      ['volume_size_bytes', 'volume_used_bytes', 'volume_free_bytes', 'disk_read_bytes', 'disk_written_bytes'],
    ],
    ['no interface', { getNetworkInfo: [] }, ['network_received_bytes', 'network_sent_bytes']],
  ];
  for (const [what, change, missing] of cases) {
    const stand_in = withRecords({ ...RECORDS, ...change });
    const registry = new Registry();
    stand_in.register(registry);
    const families = parseExposition(await registry.metrics());
    for (const [name, family] of families) {
      const short = name.slice('norvane_'.length);
      assert.ok(family.help && family.type, `${what}: ${name} keeps its help and type`);
      assert.strictEqual(family.samples.length === 0, missing.includes(short), `${what}: ${name}`);
    }
  }
});

test('one collection pass per scrape, shared by the scrapes that arrive while it runs', async () => {
  const stand_in = withRecords(RECORDS);
  const registry = new Registry();
  stand_in.register(registry);
  const [a, b, c] = await Promise.all([registry.metrics(), registry.metrics(), registry.metrics()]);
  assert.strictEqual(a, b);
  assert.strictEqual(b, c);
  const once = Object.fromEntries(Object.keys(RECORDS).map((name) => [name, 1]));
  assert.deepStrictEqual(stand_in.calls, once);
  await registry.metrics();
  const twice = Object.fromEntries(Object.keys(RECORDS).map((name) => [name, 2]));
  assert.deepStrictEqual(stand_in.calls, twice, 'a later scrape measures afresh');
  // A registry read one gauge at a time still takes one pass per read.
  await registry.getSingleMetricAsString('norvane_cpu_usage_ratio');
  assert.strictEqual(stand_in.calls.getCpuInfo, 3);
});

test('a volume that went away leaves no stale series behind', async () => {
  const stand_in = withRecords(RECORDS);
  const registry = new Registry();
  stand_in.register(registry);
  await registry.metrics();
  RECORDS.getDiskInfo.disks.pop();
  try {
    const families = parseExposition(await registry.metrics());
    assert.deepStrictEqual(
      families.get('norvane_volume_size_bytes').samples.map((s) => s.labels.mount),
      ['C:'],
    );
  } finally {
    RECORDS.getDiskInfo.disks.push({ name: '', mount: 'D:\\Data', totalSpace: 926, usedSpace: 500, freeSpace: 426, usage: 54 });
  }
});

test('registerMetrics: a prefix of the caller, refused arguments, one registration per registry', async () => {
  const { registerMetrics } = require(PROMETHEUS);
  const registry = new Registry();
  registerMetrics(registry, { prefix: 'win_' });
  const names = (await registry.getMetricsAsJSON()).map((m) => m.name);
  assert.ok(names.length === Object.keys(FAMILIES).length && names.every((n) => n.startsWith('win_')), names);
  assert.throws(() => registerMetrics(registry, { prefix: 'win_' }), /already been registered/);
  registerMetrics(registry); // another prefix is another set of names
  for (const bad of [undefined, {}, 'registry']) {
    assert.throws(() => registerMetrics(bad), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  }
  assert.throws(() => registerMetrics(new Registry(), { prefix: 7 }), { code: 'ERR_INVALID_ARG_TYPE' });
  assert.throws(() => registerMetrics(new Registry(), { prefix: 'bad-prefix' }), /Invalid metric name/);
  for (const api of [null, 'promises', () => {}]) {
    assert.throws(() => registerMetrics(new Registry(), { api }), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  }
});

test('without prom-client installed, the error says what to install', () => {
  // A copy of the module where no prom-client can be found: outside the repository.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-noprom-'));
  try {
    for (const file of ['prometheus.js', 'units.js']) fs.copyFileSync(path.join(PACKAGE_DIR, file), path.join(dir, file));
    const { registerMetrics } = require(path.join(dir, 'prometheus.js'));
    assert.throws(() => registerMetrics({ registerMetric() {} }, { api: standInApi({}).api }), {
      code: 'ERR_NORVANE_PROM_CLIENT_MISSING',
      message: /npm install prom-client/,
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

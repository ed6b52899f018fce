// The Prometheus metrics: the exposition a scrape gives (types, unit suffixes, labels, help lines,
// no duplicate series) from fixed readings and from the real monitor, counters as counters, exact
// bytes, series left out where a figure is missing, a failed or late collector said so while the
// others stand, one reading per scrape, the options and their refusals (the HTTP side: exporter.test.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { Registry, collectDefaultMetrics } = require('prom-client');
const { PACKAGE_DIR, parseExposition } = require('./cli_support.js');
const { spinFor } = require('../support.js');
const { GiB, MiB, CONNECTIONS, sampleOf, standInMonitor, standInApi } = require('./monitor_stand_in.js');

const { registerMetrics } = require(path.join(PACKAGE_DIR, 'prometheus.js'));

// Every family the exporter defines: its type, labels and collector.
const FAMILIES = {
  host_info: ['gauge', ['hostname', 'os_version', 'arch'], 'host'],
  host_boot_time_seconds: ['gauge', [], 'host'],
  cpu_info: ['gauge', ['model'], 'host'],
  cpu_physical_cores: ['gauge', [], 'host'],
  cpu_frequency_hertz: ['gauge', [], 'host'],
  cpu_seconds_total: ['counter', ['cpu', 'mode'], 'cpu'],
  cpu_logical_processors: ['gauge', [], 'cpu'],
  memory_total_bytes: ['gauge', [], 'memory'],
  memory_available_bytes: ['gauge', [], 'memory'],
  memory_committed_bytes: ['gauge', [], 'memory'],
  memory_commit_limit_bytes: ['gauge', [], 'memory'],
  swap_total_bytes: ['gauge', [], 'memory'],
  swap_free_bytes: ['gauge', [], 'memory'],
  volume_info: ['gauge', ['volume', 'label', 'file_system'], 'volume'],
  volume_size_bytes: ['gauge', ['volume'], 'volume'],
  volume_free_bytes: ['gauge', ['volume'], 'volume'],
  volume_available_bytes: ['gauge', ['volume'], 'volume'],
  disk_read_bytes_total: ['counter', ['disk'], 'disk'],
  disk_written_bytes_total: ['counter', ['disk'], 'disk'],
  disk_reads_total: ['counter', ['disk'], 'disk'],
  disk_writes_total: ['counter', ['disk'], 'disk'],
  disk_busy_seconds_total: ['counter', ['disk'], 'disk'],
  network_receive_bytes_total: ['counter', ['interface', 'kind'], 'network'],
  network_transmit_bytes_total: ['counter', ['interface', 'kind'], 'network'],
  network_receive_packets_total: ['counter', ['interface', 'kind'], 'network'],
  network_transmit_packets_total: ['counter', ['interface', 'kind'], 'network'],
  network_receive_errors_total: ['counter', ['interface', 'kind'], 'network'],
  network_transmit_errors_total: ['counter', ['interface', 'kind'], 'network'],
  network_receive_drops_total: ['counter', ['interface', 'kind'], 'network'],
  network_transmit_drops_total: ['counter', ['interface', 'kind'], 'network'],
  network_up: ['gauge', ['interface', 'kind'], 'network'],
  network_speed_bytes: ['gauge', ['interface', 'kind'], 'network'],
  gpu_info: ['gauge', ['gpu', 'name'], 'gpu'],
  gpu_memory_total_bytes: ['gauge', ['gpu'], 'gpu'],
  gpu_memory_used_bytes: ['gauge', ['gpu'], 'gpu'],
  gpu_utilization_ratio: ['gauge', ['gpu'], 'gpu'],
  gpu_process_seconds_total: ['counter', ['pid', 'process', 'adapter'], 'gpu_processes'],
  gpu_process_utilization_ratio: ['gauge', ['pid', 'process', 'adapter'], 'gpu_processes'],
  gpu_process_memory_bytes: ['gauge', ['pid', 'process', 'adapter', 'type'], 'gpu_processes'],
  temperature_celsius: ['gauge', ['sensor', 'source'], 'temperature'],
  power_on_battery: ['gauge', [], 'power'],
  battery_charge_ratio: ['gauge', [], 'power'],
  battery_time_remaining_seconds: ['gauge', [], 'power'],
  battery_energy_joules: ['gauge', ['battery', 'state'], 'power'],
  battery_rate_watts: ['gauge', ['battery'], 'power'],
  battery_voltage_volts: ['gauge', ['battery'], 'power'],
  process_cpu_seconds_total: ['counter', [], 'process'],
  process_resident_memory_bytes: ['gauge', [], 'process'],
  process_private_memory_bytes: ['gauge', [], 'process'],
  process_start_time_seconds: ['gauge', [], 'process'],
  process_threads: ['gauge', [], 'process'],
  process_handles: ['gauge', [], 'process'],
  tcp_connections: ['gauge', ['state'], 'connections'],
  scrape_collector_duration_seconds: ['gauge', ['collector'], 'self'],
  scrape_collector_success: ['gauge', ['collector'], 'self'],
};
const PROCESSES_FAMILIES = {
  processes_cpu_seconds_total: ['counter', ['process', 'pid'], 'processes'],
  processes_resident_memory_bytes: ['gauge', ['process', 'pid'], 'processes'],
};
const SERVICES_FAMILIES = {
  service_info: ['gauge', ['service', 'display_name', 'start_type'], 'services'],
  service_state: ['gauge', ['service', 'state'], 'services'],
};
const COLLECTORS = ['host', 'cpu', 'memory', 'volume', 'disk', 'network', 'gpu', 'gpu_processes', 'temperature', 'power', 'process', 'connections'];
// Figures that may be below 0: a temperature, and the power into a discharging battery.
const SIGNED = /(_celsius|_watts)$/;

async function scrapeWith(options, registry = new Registry()) {
  registerMetrics(registry, options);
  return parseExposition(await registry.metrics());
}

function standIns(sample = sampleOf, api = {}) {
  return { monitor: standInMonitor(sample), api: standInApi(api) };
}

function series(families, name, prefix = 'norvane_') {
  const f = families.get(prefix + name);
  assert.ok(f, `${prefix}${name} is exported`);
  return f.samples.map((s) => [s.labels, s.value]);
}

function success(families) {
  return Object.fromEntries(series(families, 'scrape_collector_success').map(([l, v]) => [l.collector, v]));
}

// What a family must look like whatever the figures: its type, a name with a base unit (counters
// with _total), one sentence of help, its labels on every series, no series twice.
function checkFamily(name, family, [type, labels]) {
  assert.strictEqual(family.type, type, name);
  assert.match(family.help, /^[A-Z][^\n]+\.$/, `${name}: one sentence of help`);
  if (type === 'counter') assert.match(name, /_total$/, `${name}: a counter ends in _total`);
  else assert.doesNotMatch(name, /_total$/, `${name}: a gauge does not end in _total`);
  assert.match(name, /(_seconds|_bytes|_hertz|_ratio|_info|_total|_cores|_processors|_up|_threads|_handles|_success|_connections|_state|_celsius|_joules|_watts|_volts|_on_battery)$/, name);
  if (name.endsWith('_info')) for (const s of family.samples) assert.strictEqual(s.value, 1, name);
  const seen = new Set();
  for (const s of family.samples) {
    assert.deepStrictEqual(Object.keys(s.labels).sort(), [...labels].sort(), name);
    const key = JSON.stringify(Object.entries(s.labels).sort());
    assert.ok(!seen.has(key), `${name}: series ${key} twice`);
    seen.add(key);
    assert.ok(Number.isFinite(s.value) && (s.value >= 0 || SIGNED.test(name)), `${name} ${s.value}`);
    if (name.endsWith('_bytes') || name.endsWith('_bytes_total')) assert.ok(Number.isInteger(s.value), `${name} ${s.value}`);
    if (name.endsWith('_ratio')) assert.ok(s.value <= 1, `${name} ${s.value}`);
  }
}

test('a scrape of fixed readings: every family once, typed and named by its unit, with exact figures', async () => {
  const families = await scrapeWith({ ...standIns(), processes: { top: 1 } });
  const all = { ...FAMILIES, ...PROCESSES_FAMILIES };
  assert.deepStrictEqual([...families.keys()].sort(), Object.keys(all).map((n) => `norvane_${n}`).sort());
  for (const [name, expected] of Object.entries(all)) checkFamily(name, families.get(`norvane_${name}`), expected);

  const expected = {
    host_info: [[{ hostname: 'node-7', os_version: 'Windows 11 (22631)', arch: 'x86_64' }, 1]],
    host_boot_time_seconds: [[{}, Date.parse('2026-12-01T08:00:00Z') / 1000]],
    cpu_info: [[{ model: 'Test CPU' }, 1]],
    cpu_physical_cores: [[{}, 4]],
    cpu_frequency_hertz: [[{}, 3.6e9]],
    // The modes as the monitor splits them: they add up to each processor's time.
    cpu_seconds_total: [
      [{ cpu: '0', mode: 'user' }, 100],
      [{ cpu: '0', mode: 'kernel' }, 62],
      [{ cpu: '0', mode: 'interrupt' }, 5],
      [{ cpu: '0', mode: 'dpc' }, 3],
      [{ cpu: '0', mode: 'idle' }, 330],
      [{ cpu: '64', mode: 'user' }, 50],
      [{ cpu: '64', mode: 'kernel' }, 48],
      [{ cpu: '64', mode: 'interrupt' }, 1],
      [{ cpu: '64', mode: 'dpc' }, 1],
      [{ cpu: '64', mode: 'idle' }, 400],
    ],
    cpu_logical_processors: [[{}, 2]],
    memory_total_bytes: [[{}, 16 * GiB]],
    memory_available_bytes: [[{}, 6 * GiB + 12345]],
    memory_committed_bytes: [[{}, 12 * GiB + 4096]],
    memory_commit_limit_bytes: [[{}, 24 * GiB]],
    swap_total_bytes: [[{}, 8 * GiB]],
    swap_free_bytes: [[{}, 5 * GiB]],
    volume_info: [
      [{ volume: 'C:', label: 'System', file_system: 'NTFS' }, 1],
      [{ volume: 'D:\\Data', label: '', file_system: '' }, 1],
    ],
    // 0.9 GiB free is 966367642 bytes, not 0.
    volume_size_bytes: [[{ volume: 'C:' }, 255 * GiB + 4096], [{ volume: 'D:\\Data' }, 3 * GiB]],
    volume_free_bytes: [[{ volume: 'C:' }, 966367642], [{ volume: 'D:\\Data' }, 1.75 * GiB]],
    volume_available_bytes: [[{ volume: 'C:' }, 0.75 * GiB], [{ volume: 'D:\\Data' }, 1.75 * GiB]],
    disk_read_bytes_total: [[{ disk: 'PhysicalDrive0' }, 7 * GiB]],
    disk_written_bytes_total: [[{ disk: 'PhysicalDrive0' }, 3 * GiB]],
    disk_reads_total: [[{ disk: 'PhysicalDrive0' }, 90000]],
    disk_writes_total: [[{ disk: 'PhysicalDrive0' }, 40000]],
    disk_busy_seconds_total: [[{ disk: 'PhysicalDrive0' }, 321.5]],
    network_receive_bytes_total: [[{ interface: 'Ethernet', kind: 'physical' }, 5 * GiB + 1], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_transmit_bytes_total: [[{ interface: 'Ethernet', kind: 'physical' }, GiB + 2], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_receive_packets_total: [[{ interface: 'Ethernet', kind: 'physical' }, 4000000], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_transmit_packets_total: [[{ interface: 'Ethernet', kind: 'physical' }, 1000000], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_receive_errors_total: [[{ interface: 'Ethernet', kind: 'physical' }, 3], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_transmit_errors_total: [[{ interface: 'Ethernet', kind: 'physical' }, 0], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_receive_drops_total: [[{ interface: 'Ethernet', kind: 'physical' }, 7], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_transmit_drops_total: [[{ interface: 'Ethernet', kind: 'physical' }, 1], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    network_up: [[{ interface: 'Ethernet', kind: 'physical' }, 1], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 0]],
    // A link speed only where the system knows it: bits per second, exported in bytes.
    network_speed_bytes: [[{ interface: 'Ethernet', kind: 'physical' }, 125000000]],
    gpu_info: [[{ gpu: '0', name: 'Test GPU 4000' }, 1], [{ gpu: '1', name: 'Basic Display' }, 1]],
    // The second adapter gives no figures: no series, not 0.
    gpu_memory_total_bytes: [[{ gpu: '0' }, 8 * GiB]],
    gpu_memory_used_bytes: [[{ gpu: '0' }, 1294529987]],
    gpu_utilization_ratio: [[{ gpu: '0' }, 0.12]],
    // The ten busiest GPU processes (pid 9000, the least busy, is left out), named where the
    // process list has them.
    gpu_process_seconds_total: [
      [{ pid: '4000001', process: 'busy.exe', adapter: 'Test GPU 4000' }, 12.5],
      ...[10, 9, 8, 7, 6, 5, 4, 3, 2].map((i) => [{ pid: String(9000 + i), process: '', adapter: 'Test GPU 4000' }, i]),
    ],
    gpu_process_utilization_ratio: [
      [{ pid: '4000001', process: 'busy.exe', adapter: 'Test GPU 4000' }, 0.4],
      ...[10, 9, 8, 7, 6, 5, 4, 3, 2].map((i) => [{ pid: String(9000 + i), process: '', adapter: 'Test GPU 4000' }, i / 100]),
    ],
    // Shared memory only where the counters give it.
    gpu_process_memory_bytes: [
      [{ pid: '4000001', process: 'busy.exe', adapter: 'Test GPU 4000', type: 'dedicated' }, 256 * MiB],
      [{ pid: '4000001', process: 'busy.exe', adapter: 'Test GPU 4000', type: 'shared' }, 16 * MiB],
      ...[10, 9, 8, 7, 6, 5, 4, 3, 2].map((i) => [{ pid: String(9000 + i), process: '', adapter: 'Test GPU 4000', type: 'dedicated' }, 1024 * i]),
    ],
    temperature_celsius: [
      [{ sensor: '\\_TZ.THM0', source: 'thermalZone' }, 41.5],
      [{ sensor: 'Test GPU 4000', source: 'gpu' }, 64],
    ],
    power_on_battery: [[{}, 1]],
    battery_charge_ratio: [[{}, 0.42]],
    battery_time_remaining_seconds: [[{}, 4536]],
    // mWh in joules; the second battery gives only its voltage.
    battery_energy_joules: [
      [{ battery: 'DELL 7FHR', state: 'design' }, 201600],
      [{ battery: 'DELL 7FHR', state: 'full' }, 184320],
      [{ battery: 'DELL 7FHR', state: 'remaining' }, 82944],
    ],
    battery_rate_watts: [[{ battery: 'DELL 7FHR' }, -9.5]],
    battery_voltage_volts: [[{ battery: 'DELL 7FHR' }, 11.4], [{ battery: 'Battery 1' }, 12]],
    process_cpu_seconds_total: [[{}, 1.75]],
    process_resident_memory_bytes: [[{}, 100 * MiB + 4096]],
    process_private_memory_bytes: [[{}, 80 * MiB]],
    process_start_time_seconds: [[{}, Date.parse('2026-12-21T05:00:00.250Z') / 1000]],
    process_threads: [[{}, 11]],
    process_handles: [[{}, 210]],
    processes_cpu_seconds_total: [[{ process: 'busy.exe', pid: '4000001' }, 312]],
    processes_resident_memory_bytes: [[{ process: 'busy.exe', pid: '4000001' }, 50 * MiB]],
    // Every state of the tables, those without a connection at 0.
    tcp_connections: ['closed', 'listen', 'synSent', 'synReceived', 'established', 'finWait1', 'finWait2', 'closeWait', 'closing', 'lastAck', 'timeWait', 'deleteTcb'].map(
      (state) => [{ state }, { listen: 2, established: 1, timeWait: 1 }[state] || 0],
    ),
    scrape_collector_success: [...COLLECTORS, 'processes'].map((c) => [{ collector: c }, 1]),
  };
  for (const [name, samples] of Object.entries(expected)) {
    assert.deepStrictEqual(series(families, name), samples, name);
  }
  const durations = series(families, 'scrape_collector_duration_seconds');
  assert.deepStrictEqual(durations.map(([l]) => l.collector), [...COLLECTORS, 'processes']);
  for (const [, d] of durations) assert.ok(d >= 0 && d < 5, `duration ${d}`);
});

// Windows' interfaces past its filter rows (which the monitor never lists): the adapter, the host's
// virtual adapter on a Hyper-V switch over it, Teredo through it, loopback. Each is one series
// with its kind, and the series of kind "physical" add up to the monitor's own sum of the machine's
// traffic; a sum over every series would count the host's traffic twice.
test('network series: each interface once with its kind, the physical ones adding up to the machine\'s traffic', async () => {
  const base = sampleOf().interfaces[0];
  const nic = (name, index, kind, receivedBytes) => ({ ...base, name, index, kind, receivedBytes });
  const interfaces = [
    nic('Ethernet', 12, 'physical', 9000),
    nic('vEthernet (External)', 22, 'virtual', 7000),
    nic('Teredo Tunneling Pseudo-Interface', 16, 'tunnel', 100),
    nic('Loopback Pseudo-Interface 1', 1, 'loopback', 0),
  ];
  const network = { interfaces: 1, receivedBytes: 9000, sentBytes: base.sentBytes };
  const families = await scrapeWith(standIns(() => sampleOf({ interfaces, network })));
  const received = series(families, 'network_receive_bytes_total');
  assert.deepStrictEqual(
    received.map(([l, v]) => [l.interface, l.kind, v]),
    interfaces.map((n) => [n.name, n.kind, n.receivedBytes]),
  );
  const physical = received.filter(([l]) => l.kind === 'physical').reduce((sum, [, v]) => sum + v, 0);
  assert.strictEqual(physical, network.receivedBytes);
  assert.match(families.get('norvane_network_receive_bytes_total').help, /the machine's traffic is the sum over kind="physical"/);
});

test('a figure the system does not give has no series, never a 0', async () => {
  const bare = sampleOf();
  const cases = [
    ['no swap', { memory: { ...bare.memory, swapTotal: undefined, swapUsed: undefined, swapFree: undefined } }, ['swap_total_bytes', 'swap_free_bytes']],
    ['no disk counters', { disks: [] }, ['disk_read_bytes_total', 'disk_written_bytes_total', 'disk_reads_total', 'disk_writes_total', 'disk_busy_seconds_total']],
    ['no busy time', { disks: [{ ...bare.disks[0], busySeconds: undefined }] }, ['disk_busy_seconds_total']],
    ['no link speeds', { interfaces: bare.interfaces.map((n) => ({ ...n, linkSpeed: undefined })) }, ['network_speed_bytes']],
    ['no adapter', { gpus: [] }, ['gpu_info', 'gpu_memory_total_bytes', 'gpu_memory_used_bytes', 'gpu_utilization_ratio']],
    ['exporter not in the list', { processes: bare.processes.slice(1) }, Object.keys(FAMILIES).filter((n) => n.startsWith('process_'))],
    // Parts the system does not give are absent from the sample (Wine: no GPU or thermal zone
    // counters, no battery).
    ['no GPU counters', { gpuProcesses: undefined }, ['gpu_process_seconds_total', 'gpu_process_utilization_ratio', 'gpu_process_memory_bytes']],
    ['no temperatures', { temperatures: undefined }, ['temperature_celsius']],
    ['no power status', { power: undefined }, Object.keys(FAMILIES).filter((n) => n.startsWith('power_') || n.startsWith('battery_'))],
    [
      'on mains without a battery',
      { power: { onBattery: false, batteries: [] } },
      Object.keys(FAMILIES).filter((n) => n.startsWith('battery_')),
    ],
    [
      'a first sample: no GPU shares',
      { gpuProcesses: bare.gpuProcesses.map(({ usage, ...rest }) => rest) },
      ['gpu_process_utilization_ratio'],
    ],
  ];
  for (const [what, change, missing] of cases) {
    const families = await scrapeWith(standIns(() => ({ ...sampleOf(), ...change })));
    for (const name of Object.keys(FAMILIES)) {
      const family = families.get(`norvane_${name}`);
      assert.ok(family.help && family.type, `${what}: ${name} keeps its help and type`);
      assert.strictEqual(family.samples.length === 0, missing.includes(name), `${what}: ${name}`);
    }
    assert.ok(Object.values(success(families)).every((v) => v === 1), `${what}: every collector succeeded`);
  }
  // A clock and a core count of 0 are what the CPU record gives when the system did not answer.
  const families = await scrapeWith(standIns(sampleOf, { getCpuInfo: { modelName: 'X', physicalCores: 0, logicalCores: 0, frequency: 0, usage: 0 } }));
  assert.deepStrictEqual(series(families, 'cpu_frequency_hertz'), []);
  assert.deepStrictEqual(series(families, 'cpu_physical_cores'), []);
});

test('services option: each service once in service_info, and 1 for its state, 0 for the six others', async () => {
  const defaults = await scrapeWith(standIns());
  assert.ok(!defaults.has('norvane_service_state') && !defaults.has('norvane_service_info'), 'asked for only');
  const api = standInApi();
  const registry = new Registry();
  registerMetrics(registry, { monitor: standInMonitor(), api, services: true });
  const families = parseExposition(await registry.metrics());
  for (const [name, expected] of Object.entries(SERVICES_FAMILIES)) checkFamily(name, families.get(`norvane_${name}`), expected);
  assert.deepStrictEqual(series(families, 'service_info'), [
    [{ service: 'Dhcp', display_name: 'DHCP Client', start_type: 'automatic' }, 1],
    [{ service: 'Spooler', display_name: 'Print "Spooler"', start_type: 'disabled' }, 1],
    [{ service: 'Winedevice1', display_name: 'Winedevice1', start_type: '' }, 1],
  ]);
  const states = ['stopped', 'startPending', 'stopPending', 'running', 'continuePending', 'pausePending', 'paused'];
  const state = series(families, 'service_state');
  for (const [name, current] of [['Dhcp', 'running'], ['Spooler', 'stopped'], ['Winedevice1', 'paused']]) {
    assert.deepStrictEqual(
      state.filter(([l]) => l.service === name).map(([l, v]) => [l.state, v]),
      states.map((s) => [s, s === current ? 1 : 0]),
      name,
    );
  }
  assert.strictEqual(success(families).services, 1);
  assert.strictEqual(api.calls.getServices, 1, 'one call of the service list per scrape');
  assert.strictEqual(api.calls.getConnections, 1, 'one call of the connection tables per scrape');
  // Named among the collectors, the services are served without the option too.
  const named = await scrapeWith({ ...standIns(), collectors: ['services'] });
  assert.strictEqual(series(named, 'service_info').length, 3);
  assert.throws(() => registerMetrics(new Registry(), { ...standIns(), services: 'yes' }), { name: 'TypeError', code: 'ERR_NORVANE_INVALID_OPTION' });
});

test('connection counts: none where no TCP table could be had, and a failed list fails its collector only', async () => {
  const { tcpStates, ...withoutStates } = CONNECTIONS;
  assert.ok(tcpStates);
  let families = await scrapeWith(standIns(sampleOf, { getConnections: withoutStates }));
  assert.deepStrictEqual(series(families, 'tcp_connections'), []);
  assert.strictEqual(success(families).connections, 1);
  families = await scrapeWith(standIns(sampleOf, { getConnections: new Error('tables unreadable') }));
  const flags = success(families);
  for (const c of COLLECTORS) assert.strictEqual(flags[c], c === 'connections' ? 0 : 1, c);
});

test('a collector that fails is marked 0 and loses its series; the others stand', async () => {
  const broken = new Error('reading failed');
  const cases = [
    // A reading of another shape makes one collector's conversion fail.
    ['volume list unreadable', { monitor: () => ({ ...sampleOf(), volumes: null }) }, ['volume']],
    ['interface list unreadable', { monitor: () => ({ ...sampleOf(), interfaces: undefined }) }, ['network']],
    ['sample rejected', { monitor: broken }, ['cpu', 'memory', 'volume', 'disk', 'network', 'gpu', 'gpu_processes', 'temperature', 'power', 'process']],
    ['host record rejected', { api: { getHostInfo: broken } }, ['host']],
    ['CPU record rejected', { api: { getCpuInfo: broken } }, ['host']],
  ];
  for (const [what, { monitor = sampleOf, api = {} }, failed] of cases) {
    const families = await scrapeWith(standIns(monitor, api));
    const flags = success(families);
    for (const c of COLLECTORS) assert.strictEqual(flags[c], failed.includes(c) ? 0 : 1, `${what}: ${c}`);
    for (const [name, [, , collector]] of Object.entries(FAMILIES)) {
      if (collector === 'self') continue;
      const has = families.get(`norvane_${name}`).samples.length > 0;
      if (failed.includes(collector)) assert.ok(!has, `${what}: ${name} has no series`);
    }
    assert.ok(series(families, failed.includes('cpu') ? 'host_info' : 'cpu_seconds_total').length > 0, what);
  }
});

test('a collector that does not answer by the deadline is marked late and the rest is served; it is not called again meanwhile', async () => {
  let release;
  const stuck = new Promise((resolve) => {
    release = resolve;
  });
  const monitor = standInMonitor(() => stuck);
  const registry = new Registry();
  registerMetrics(registry, { monitor, api: standInApi(), deadline: 300 });
  for (let round = 1; round <= 2; round += 1) {
    const families = parseExposition(await registry.metrics());
    const flags = success(families);
    assert.strictEqual(flags.host, 1, `round ${round}`);
    // The connection counts come from a list of their own, not from the sample.
    for (const c of COLLECTORS.filter((c) => c !== 'host' && c !== 'connections')) assert.strictEqual(flags[c], 0, `round ${round}: ${c}`);
    assert.strictEqual(flags.connections, 1, `round ${round}`);
    assert.strictEqual(series(families, 'host_info').length, 1);
    assert.deepStrictEqual(series(families, 'cpu_seconds_total'), []);
    const late = Object.fromEntries(series(families, 'scrape_collector_duration_seconds').map(([l, v]) => [l.collector, v]));
    assert.strictEqual(late.cpu, 0.3, `round ${round}: a late collector's time is the deadline`);
    assert.ok(late.host < 0.3);
    // The second scrape waits for the call still running, rather than starting another.
    assert.strictEqual(monitor.calls.sample, 1, `round ${round}`);
  }
  release(sampleOf());
  await new Promise((resolve) => setImmediate(resolve));
  const families = parseExposition(await registry.metrics());
  assert.ok(Object.values(success(families)).every((v) => v === 1));
  assert.strictEqual(monitor.calls.sample, 2, 'once the late call answered, a scrape reads afresh');
});

test('one reading per scrape, shared by scrapes that arrive while it runs; host and CPU records read once', async () => {
  const { monitor, api } = standIns();
  const registry = new Registry();
  registerMetrics(registry, { monitor, api });
  const [a, b, c] = await Promise.all([registry.metrics(), registry.metrics(), registry.metrics()]);
  assert.strictEqual(a.replace(/duration_seconds\{[^}]*\} \S+/g, ''), b.replace(/duration_seconds\{[^}]*\} \S+/g, ''));
  assert.strictEqual(b, c);
  assert.strictEqual(monitor.calls.sample, 1);
  await registry.metrics();
  await registry.metrics();
  assert.strictEqual(monitor.calls.sample, 3, 'a later scrape reads afresh');
  // The connection tables once per reading like the sample; the services not asked for, not read.
  assert.deepStrictEqual(api.calls, { getHostInfo: 1, getCpuInfo: 1, getConnections: 3, getServices: 0 }, 'the records that do not change are kept');
});

test('counters follow the readings, and a volume or process gone leaves no stale series', async () => {
  let sample = sampleOf();
  const registry = new Registry();
  registerMetrics(registry, { monitor: standInMonitor(() => sample), api: standInApi(), processes: { name: /^idle/ } });
  await registry.metrics();
  sample = sampleOf({
    volumes: sampleOf().volumes.slice(0, 1),
    processes: sampleOf().processes.filter((p) => p.name !== 'idle.exe'),
    interfaces: sampleOf().interfaces.map((n) => ({ ...n, receivedBytes: n.receivedBytes + 1000 })),
  });
  const families = parseExposition(await registry.metrics());
  assert.deepStrictEqual(series(families, 'volume_size_bytes').map(([l]) => l.volume), ['C:']);
  assert.deepStrictEqual(series(families, 'processes_cpu_seconds_total'), []);
  assert.deepStrictEqual(series(families, 'network_receive_bytes_total'), [[{ interface: 'Ethernet', kind: 'physical' }, 5 * GiB + 1001], [{ interface: 'Wi-Fi "2"', kind: 'physical' }, 1000]]);
});

test('processes option: the top N by CPU and those matching a name, labelled by name and pid', async () => {
  const cases = [
    [{ top: 2 }, ['busy.exe', 'node.exe']],
    [{ name: /^idle\.exe$/i }, ['idle.exe']],
    [{ name: 'IDLE' }, []],
    [{ top: 1, name: 'idle' }, ['busy.exe', 'idle.exe']],
    [{ top: 50 }, ['busy.exe', 'idle.exe', 'node.exe']],
  ];
  for (const [processes, names] of cases) {
    const families = await scrapeWith({ ...standIns(), processes });
    const got = series(families, 'processes_cpu_seconds_total').map(([l]) => l.process).sort();
    assert.deepStrictEqual(got, names, JSON.stringify(processes));
    for (const [l] of series(families, 'processes_resident_memory_bytes')) assert.match(l.pid, /^\d+$/);
  }
});

test('constant labels on every series, chosen collectors only, and an OpenMetrics registry', async () => {
  const families = await scrapeWith({ ...standIns(), labels: { site: 'lab', rack: 'r 1' }, collectors: ['memory', 'network'] });
  const names = [...families.keys()].map((n) => n.slice('norvane_'.length));
  const chosen = Object.entries(FAMILIES).filter(([, [, , c]]) => ['memory', 'network', 'self'].includes(c)).map(([n]) => n);
  assert.deepStrictEqual(names.sort(), chosen.sort());
  for (const [name, family] of families) {
    assert.ok(family.samples.length > 0, name);
    for (const s of family.samples) assert.deepStrictEqual([s.labels.site, s.labels.rack], ['lab', 'r 1'], name);
  }
  assert.deepStrictEqual(Object.keys(success(families)), ['memory', 'network']);

  const open = new Registry(Registry.OPENMETRICS_CONTENT_TYPE);
  registerMetrics(open, { ...standIns(), collectors: ['cpu'] });
  const text = await open.metrics();
  assert.match(text, /^# TYPE norvane_cpu_seconds counter$/m);
  assert.match(text, /^norvane_cpu_seconds_total\{cpu="0",mode="idle"\} 330$/m);
  assert.match(text, /# EOF\n$/);
});

test("beside prom-client's default metrics: no name shared, and prefix '' refused while it would clash", async () => {
  const registry = new Registry();
  collectDefaultMetrics({ register: registry });
  registerMetrics(registry, standIns());
  const text = await registry.metrics();
  const families = parseExposition(text);
  assert.ok(families.has('process_cpu_seconds_total') && families.has('norvane_process_cpu_seconds_total'));
  const lines = text.split('\n').filter((l) => l && !l.startsWith('#'));
  assert.strictEqual(new Set(lines.map((l) => l.replace(/ \S+$/, ''))).size, lines.length, 'no series twice');

  assert.throws(() => registerMetrics(registry, { ...standIns(), prefix: '' }), {
    name: 'RangeError',
    code: 'ERR_NORVANE_INVALID_OPTION',
    message: /prom-client's default metrics/,
  });
  // Nothing of the refused registration is left behind, and without the process collector the
  // bare names go beside the default metrics.
  const other = COLLECTORS.filter((c) => c !== 'process');
  registerMetrics(registry, { ...standIns(), prefix: '', collectors: other });
  const both = parseExposition(await registry.metrics());
  assert.ok(both.has('cpu_seconds_total') && both.has('process_cpu_seconds_total') && both.has('norvane_cpu_seconds_total'));
  // A name already registered leaves none of the second registration behind.
  registerMetrics(registry, { ...standIns(), prefix: 'win_', collectors: ['memory'] });
  const before = registry.getMetricsAsArray().length;
  assert.throws(() => registerMetrics(registry, { ...standIns(), prefix: 'win_' }), /already been registered/);
  assert.strictEqual(registry.getMetricsAsArray().length, before);
});

test('registerMetrics refuses what it cannot use, with a stable code and what to do', () => {
  const ok = standIns();
  const cases = [
    [undefined, TypeError, 'ERR_INVALID_ARG_TYPE', /prom-client Registry/, true],
    [{}, TypeError, 'ERR_INVALID_ARG_TYPE', /prom-client Registry/, true],
    ['options', TypeError, 'ERR_NORVANE_INVALID_OPTION', /must be an object/],
    [{ interval: 5 }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /unknown option `interval`/],
    [{ prefix: 7 }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /prefix/],
    [{ prefix: 'bad-prefix' }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /'bad-prefix' is not the start of a metric name/],
    [{ prefix: '9lives_' }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /not starting with a digit/],
    [{ prefix: 'rule:' }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /metric name/],
    [{ collectors: ['cpu', 'thermal'] }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /unknown collector 'thermal' \(known: host, cpu/],
    [{ collectors: 'cpu' }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /array of collector names/],
    [{ collectors: [] }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /names none/],
    [{ collectors: ['cpu', 'cpu'] }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /twice/],
    [{ collectors: ['processes'] }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /needs the `processes` option/],
    [{ labels: { 'data-centre': 'x' } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /'data-centre' is not a label name/],
    [{ labels: { __name__: 'x' } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /not a label name/],
    [{ labels: { '1st': 'x' } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /not a label name/],
    [{ labels: { volume: 'x' } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /label of the exporter's own series/],
    [{ labels: { site: 3 } }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /must be a string/],
    [{ labels: ['site'] }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /labels/],
    [{ deadline: 0 }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /deadline/],
    [{ deadline: '5s' }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /deadline/],
    // Ten minutes at most: a scrape held longer is no scrape.
    [{ deadline: 600001 }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /at most 600000/],
    [{ deadline: Infinity }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /at most 600000/],
    [{ processes: { top: 0 } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /whole number from 1/],
    [{ processes: { top: 1.5 } }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /whole number/],
    [{ processes: {} }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /needs `top` or `name`/],
    [{ processes: { name: 7 } }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /RegExp/],
    [{ processes: { count: 3 } }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /unknown option `count`/],
    [{ monitor: {} }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /sample\(\)/],
    [{ api: { getHostInfo() {} } }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /Promise API/],
  ];
  for (const [options, name, code, message, asRegistry] of cases) {
    const call = asRegistry ? () => registerMetrics(options) : () => registerMetrics(new Registry(), options);
    assert.throws(call, { name: name.name, code, message }, JSON.stringify(options));
  }
  assert.doesNotThrow(() => registerMetrics(new Registry(), { ...ok, deadline: 600000 }), 'the longest deadline');
  // A refused registration leaves nothing in the registry.
  const registry = new Registry();
  assert.throws(() => registerMetrics(registry, { ...ok, collectors: ['cpu', 'bogus'] }));
  assert.deepStrictEqual(registry.getMetricsAsArray(), []);
});

test('without prom-client installed, the error says what to install', () => {
  // A copy of the module where no prom-client can be found: outside the repository.
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'norvane-noprom-'));
  try {
    for (const file of ['prometheus.js', 'metrics_reading.js', 'figures.js', 'units.js']) {
      fs.copyFileSync(path.join(PACKAGE_DIR, file), path.join(dir, file));
    }
    const { registerMetrics: copy } = require(path.join(dir, 'prometheus.js'));
    assert.throws(() => copy({ registerMetric() {} }), {
      code: 'ERR_NORVANE_PROM_CLIENT_MISSING',
      message: /npm install prom-client/,
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The real monitor, where the package has one.
const hasMonitor = fs.existsSync(path.join(PACKAGE_DIR, 'monitor.js'));

test('a scrape of the real machine: valid families, counters that grow, figures of the records', { skip: !hasMonitor && 'no monitor in the package yet' }, async () => {
  const norvane = require(path.join(PACKAGE_DIR, 'index.js'));
  const registry = new Registry();
  // The families and their figures are the subject here, not how soon they come: a new prefix's
  // first readings on a loaded machine (Wine 8 starting its services for the first WMI query,
  // beside other suites) took longer than the 5 s of the default deadline.
  registerMetrics(registry, { processes: { top: 3 }, deadline: 60000 });
  const first = parseExposition(await registry.metrics());
  // Some work between the scrapes, for the counters to move.
  const spent = spinFor(0.3);
  const second = parseExposition(await registry.metrics());
  for (const families of [first, second]) {
    for (const [name, expected] of Object.entries({ ...FAMILIES, ...PROCESSES_FAMILIES })) {
      checkFamily(name, families.get(`norvane_${name}`), expected);
    }
    assert.deepStrictEqual(success(families), Object.fromEntries([...COLLECTORS, 'processes'].map((c) => [c, 1])));
  }
  const busy = (f) => series(f, 'cpu_seconds_total').filter(([l]) => l.mode !== 'idle').reduce((s, [, v]) => s + v, 0);
  assert.ok(busy(second) > busy(first), `busy seconds ${busy(first)} -> ${busy(second)}`);
  const own = (f) => series(f, 'process_cpu_seconds_total')[0][1];
  // At least what the spin got, give or take a tick of 10 ms, in which Wine counts the time.
  assert.ok(spent >= 0.3, `the spin between the scrapes got only ${spent} s of a processor in 10 s`);
  assert.ok(own(second) - own(first) >= spent - 0.02, `own seconds ${own(first)} -> ${own(second)}, the spin got ${spent} s`);
  const cpu = norvane.getCpuInfo();
  assert.deepStrictEqual(series(second, 'cpu_logical_processors'), [[{}, cpu.logicalCores]]);
  assert.strictEqual(series(second, 'cpu_seconds_total').length, cpu.logicalCores * 5);
  assert.deepStrictEqual(series(second, 'cpu_info'), [[{ model: cpu.modelName }, 1]]);
  const host = norvane.getHostInfo();
  assert.deepStrictEqual(series(second, 'host_info')[0][0].hostname, host.hostName);
  // Wine's drives: C: (the prefix) and Z: (the Linux root), in exact bytes.
  const volumes = series(second, 'volume_size_bytes').map(([l]) => l.volume);
  assert.ok(volumes.includes('C:') && volumes.includes('Z:'), volumes.join(' '));
  for (const [, v] of series(second, 'volume_free_bytes')) assert.ok(Number.isInteger(v));
  assert.ok(series(second, 'processes_cpu_seconds_total').length >= 1);
});

test('norvane serve --collectors, --top and --services choose the families; bad values exit 2 with one line', async () => {
  const { runCommand } = require('./cli_support.js');
  const cases = [
    [['--top', '-1'], /^norvane: --top needs the number of processes, a whole number from 1 to 1000, not '-1'$/],
    [['--top', '0'], /^norvane: --top needs the number of processes, .* not '0'$/],
    [['--top', 'all'], /^norvane: --top needs the number of processes, .* not 'all'$/],
    [['--collectors', 'cpu,thermal'], /^norvane: --collectors takes host,cpu,memory,volume,disk,network,gpu,gpu_processes,temperature,power,process,connections,services, each once; not 'thermal'$/],
    [['--collectors', 'cpu,cpu'], /^norvane: --collectors takes .*; not 'cpu,cpu'$/],
    [['--collectors', 'processes'], /^norvane: --collectors takes .*; not 'processes'$/],
    [['--collectors', ''], /^norvane: --collectors takes .*; not ''$/],
    [['--port', 'abc'], /^norvane: --port needs a port number, a whole number from 0 to 65535, not 'abc'$/],
    [['--port', '70000'], /^norvane: --port needs a port number, .* not '70000'$/],
  ];
  for (const [args, message] of cases) {
    const { code, stdout, stderr } = await runCommand(['serve', ...args]);
    assert.strictEqual(code, 2, args.join(' '));
    assert.match(stderr.split('\n')[0], message, args.join(' '));
    assert.strictEqual(stdout, '');
  }
  const { main } = require(path.join(PACKAGE_DIR, 'cli.js'));
  let out = '';
  const write = (s) => {
    out += s;
    return true;
  };
  const running = main(['serve', '--port', '0', '--collectors', 'memory,network', '--top', '2', '--services'], {
    stdout: { write },
    stderr: { write },
    env: {},
    api: standInApi(),
  });
  try {
    const deadline = Date.now() + 30000;
    let m;
    while (!(m = /serving metrics on http:\/\/127\.0\.0\.1:(\d+)\/metrics/.exec(out)) && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(m, out);
    // node:http rather than fetch, which fails under Wine here.
    const body = await new Promise((resolve, reject) => {
      require('node:http')
        .get({ host: '127.0.0.1', port: Number(m[1]), path: '/metrics' }, (response) => {
          let text = '';
          response.on('data', (chunk) => (text += chunk));
          response.on('end', () => resolve(text));
        })
        .on('error', reject);
    });
    const names = [...parseExposition(body).keys()].map((n) => n.slice('norvane_'.length)).sort();
    const chosen = Object.entries({ ...FAMILIES, ...PROCESSES_FAMILIES, ...SERVICES_FAMILIES })
      .filter(([, [, , c]]) => ['memory', 'network', 'processes', 'services', 'self'].includes(c))
      .map(([n]) => n);
    assert.deepStrictEqual(names, chosen.sort());
  } finally {
    process.emit('SIGINT', 'SIGINT');
    assert.strictEqual(await running, 0);
  }
});

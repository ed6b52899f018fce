// The OpenTelemetry metrics through @opentelemetry/sdk-metrics: instruments named, typed and
// measured as the semantic conventions say (monotonic sums for cumulative figures, non-monotonic
// sums and gauges for present ones, their units and attributes), exact figures from fixed
// readings, nothing observed for a figure that is missing or a reading that failed or was late,
// one reading per collection, close(), refused arguments, the real monitor, and the names
// @opentelemetry/exporter-prometheus gives them.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { MeterProvider, MetricReader, DataPointType } = require('@opentelemetry/sdk-metrics');
const { PrometheusExporter, PrometheusSerializer } = require('@opentelemetry/exporter-prometheus');
const { PACKAGE_DIR, parseExposition } = require('./cli_support.js');
const { spinFor } = require('../support.js');
const { GiB, MiB, sampleOf, standInMonitor, standInApi } = require('./monitor_stand_in.js');

const { registerHostMetrics, INSTRUMENTS, SERVICE_INSTRUMENTS } = require(path.join(PACKAGE_DIR, 'opentelemetry.js'));

// Every instrument: its kind (counter: monotonic sum; updown: non-monotonic sum; gauge), unit
// and attribute keys.
const EXPECTED = {
  'system.cpu.time': ['counter', 's', ['cpu.mode', 'cpu.logical_number']],
  'system.cpu.utilization': ['gauge', '1', ['cpu.mode', 'cpu.logical_number']],
  'system.cpu.logical.count': ['updown', '{cpu}', []],
  'system.cpu.physical.count': ['updown', '{cpu}', []],
  'system.cpu.frequency': ['gauge', 'Hz', ['cpu.logical_number']],
  'system.uptime': ['gauge', 's', []],
  'system.memory.usage': ['updown', 'By', ['system.memory.state']],
  'system.memory.limit': ['updown', 'By', []],
  'system.memory.utilization': ['gauge', '1', ['system.memory.state']],
  'system.paging.usage': ['updown', 'By', ['system.paging.state']],
  'system.paging.utilization': ['gauge', '1', ['system.paging.state']],
  'system.filesystem.usage': ['updown', 'By', ['system.device', 'system.filesystem.mountpoint', 'system.filesystem.state', 'system.filesystem.type?']],
  'system.filesystem.utilization': ['gauge', '1', ['system.device', 'system.filesystem.mountpoint', 'system.filesystem.type?']],
  'system.filesystem.limit': ['updown', 'By', ['system.device', 'system.filesystem.mountpoint', 'system.filesystem.type?']],
  'system.network.io': ['counter', 'By', ['network.interface.name', 'norvane.network.interface.kind', 'network.io.direction']],
  'system.network.packet.count': ['counter', '{packet}', ['system.device', 'norvane.network.interface.kind', 'network.io.direction']],
  'system.network.errors': ['counter', '{error}', ['network.interface.name', 'norvane.network.interface.kind', 'network.io.direction']],
  'system.network.packet.dropped': ['counter', '{packet}', ['network.interface.name', 'norvane.network.interface.kind', 'network.io.direction']],
  'system.disk.io': ['counter', 'By', ['system.device', 'disk.io.direction']],
  'system.disk.operations': ['counter', '{operation}', ['system.device', 'disk.io.direction']],
  'system.disk.io_time': ['counter', 's', ['system.device']],
  'norvane.process.gpu.time': ['counter', 's', ['process.pid', 'process.executable.name', 'norvane.gpu.adapter']],
  'norvane.process.gpu.utilization': ['gauge', '1', ['process.pid', 'process.executable.name', 'norvane.gpu.adapter']],
  'norvane.process.gpu.memory.usage': ['updown', 'By', ['process.pid', 'process.executable.name', 'norvane.gpu.adapter', 'norvane.gpu.memory.type']],
  'hw.temperature': ['gauge', 'Cel', ['hw.id', 'hw.name', 'hw.type', 'norvane.temperature.source']],
  'hw.battery.charge': ['gauge', '1', ['hw.id', 'hw.type']],
  'hw.battery.time_left': ['gauge', 's', ['hw.id', 'hw.type']],
  'hw.voltage': ['gauge', 'V', ['hw.id', 'hw.name', 'hw.type']],
  'norvane.power.on_battery': ['updown', '1', []],
  'norvane.battery.energy': ['updown', 'J', ['hw.id', 'hw.name', 'hw.type', 'norvane.battery.state']],
  'norvane.battery.rate': ['gauge', 'W', ['hw.id', 'hw.name', 'hw.type']],
  'process.cpu.time': ['counter', 's', ['cpu.mode']],
  'process.memory.usage': ['updown', 'By', []],
  'process.thread.count': ['updown', '{thread}', []],
  'system.network.connections': ['updown', '{connection}', ['network.transport', 'network.connection.state']],
};

class TestReader extends MetricReader {
  async onForceFlush() {}
  async onShutdown() {}
}

function setUp(options, target = 'provider') {
  const reader = new TestReader();
  const provider = new MeterProvider({ readers: [reader] });
  const handle = registerHostMetrics(target === 'provider' ? provider : provider.getMeter('mine'), options);
  return {
    handle,
    async collect() {
      const { resourceMetrics, errors } = await reader.collect();
      assert.deepStrictEqual(errors, []);
      return new Map(resourceMetrics.scopeMetrics.flatMap((s) => s.metrics).map((m) => [m.descriptor.name, m]));
    },
  };
}

function kindOf(metric) {
  if (metric.dataPointType === DataPointType.GAUGE) return 'gauge';
  assert.strictEqual(metric.dataPointType, DataPointType.SUM, metric.descriptor.name);
  return metric.isMonotonic ? 'counter' : 'updown';
}

function points(metrics, name) {
  const metric = metrics.get(name);
  return metric ? metric.dataPoints.map((p) => [p.attributes, p.value]) : [];
}

test('fixed readings: every instrument named, typed, in its unit and with its attributes, exact figures', async () => {
  const { collect } = setUp({ monitor: standInMonitor(), api: standInApi() });
  const metrics = await collect();
  assert.deepStrictEqual([...metrics.keys()].sort(), Object.keys(EXPECTED).sort());
  assert.deepStrictEqual([...INSTRUMENTS].sort(), Object.keys(EXPECTED).sort());
  for (const [name, [kind, unit, keys]] of Object.entries(EXPECTED)) {
    const metric = metrics.get(name);
    assert.strictEqual(kindOf(metric), kind, name);
    assert.strictEqual(metric.descriptor.unit, unit, name);
    assert.match(metric.descriptor.description, /^[A-Z].*\.$/, name);
    const required = keys.filter((k) => !k.endsWith('?'));
    for (const p of metric.dataPoints) {
      const got = Object.keys(p.attributes);
      assert.ok(required.every((k) => got.includes(k)), `${name}: ${got}`);
      assert.ok(got.every((k) => keys.includes(k) || keys.includes(`${k}?`)), `${name}: ${got}`);
      // A temperature, and the power into a discharging battery, may be below 0.
      const signed = name === 'hw.temperature' || name === 'norvane.battery.rate';
      assert.ok(Number.isFinite(p.value) && (p.value >= 0 || signed), `${name} ${p.value}`);
    }
  }
  const expected = {
    'system.cpu.time': [
      [{ 'cpu.mode': 'user', 'cpu.logical_number': 0 }, 100],
      [{ 'cpu.mode': 'system', 'cpu.logical_number': 0 }, 62],
      [{ 'cpu.mode': 'interrupt', 'cpu.logical_number': 0 }, 5],
      [{ 'cpu.mode': 'dpc', 'cpu.logical_number': 0 }, 3],
      [{ 'cpu.mode': 'idle', 'cpu.logical_number': 0 }, 330],
      [{ 'cpu.mode': 'user', 'cpu.logical_number': 64 }, 50],
      [{ 'cpu.mode': 'system', 'cpu.logical_number': 64 }, 48],
      [{ 'cpu.mode': 'interrupt', 'cpu.logical_number': 64 }, 1],
      [{ 'cpu.mode': 'dpc', 'cpu.logical_number': 64 }, 1],
      [{ 'cpu.mode': 'idle', 'cpu.logical_number': 64 }, 400],
    ],
    'system.cpu.logical.count': [[{}, 2]],
    'system.cpu.physical.count': [[{}, 4]],
    'system.cpu.frequency': [[{ 'cpu.logical_number': 0 }, 3.6e9]],
    'system.uptime': [[{}, (Date.parse('2026-12-21T06:00:00Z') - Date.parse('2026-12-01T08:00:00Z')) / 1000]],
    'system.memory.usage': [
      [{ 'system.memory.state': 'used' }, 10 * GiB - 12345],
      [{ 'system.memory.state': 'free' }, 6 * GiB + 12345],
    ],
    'system.memory.limit': [[{}, 16 * GiB]],
    'system.paging.usage': [
      [{ 'system.paging.state': 'used' }, 3 * GiB],
      [{ 'system.paging.state': 'free' }, 5 * GiB],
    ],
    'system.filesystem.limit': [
      [{ 'system.device': 'C:', 'system.filesystem.mountpoint': 'C:', 'system.filesystem.type': 'ntfs' }, 255 * GiB + 4096],
      [{ 'system.device': 'D:\\Data', 'system.filesystem.mountpoint': 'D:\\Data' }, 3 * GiB],
    ],
    'system.network.io': [
      [{ 'network.interface.name': 'Ethernet', 'norvane.network.interface.kind': 'physical', 'network.io.direction': 'receive' }, 5 * GiB + 1],
      [{ 'network.interface.name': 'Ethernet', 'norvane.network.interface.kind': 'physical', 'network.io.direction': 'transmit' }, GiB + 2],
      [{ 'network.interface.name': 'Wi-Fi "2"', 'norvane.network.interface.kind': 'physical', 'network.io.direction': 'receive' }, 0],
      [{ 'network.interface.name': 'Wi-Fi "2"', 'norvane.network.interface.kind': 'physical', 'network.io.direction': 'transmit' }, 0],
    ],
    'system.disk.io': [
      [{ 'system.device': 'PhysicalDrive0', 'disk.io.direction': 'read' }, 7 * GiB],
      [{ 'system.device': 'PhysicalDrive0', 'disk.io.direction': 'write' }, 3 * GiB],
    ],
    'system.disk.io_time': [[{ 'system.device': 'PhysicalDrive0' }, 321.5]],
    'process.cpu.time': [[{ 'cpu.mode': 'user' }, 1.5], [{ 'cpu.mode': 'system' }, 0.25]],
    'process.memory.usage': [[{}, 100 * MiB + 4096]],
    'process.thread.count': [[{}, 11]],
    // The states by the conventions' values, every one of them, those without a connection at 0.
    'system.network.connections': ['close', 'listen', 'syn_sent', 'syn_received', 'established', 'fin_wait_1', 'fin_wait_2', 'close_wait', 'closing', 'last_ack', 'time_wait', 'delete'].map(
      (state) => [{ 'network.transport': 'tcp', 'network.connection.state': state }, { listen: 2, established: 1, time_wait: 1 }[state] || 0],
    ),
    'hw.temperature': [
      [{ 'hw.id': '\\_TZ.THM0', 'hw.name': '\\_TZ.THM0', 'hw.type': 'temperature', 'norvane.temperature.source': 'thermalZone' }, 41.5],
      [{ 'hw.id': 'Test GPU 4000', 'hw.name': 'Test GPU 4000', 'hw.type': 'temperature', 'norvane.temperature.source': 'gpu' }, 64],
    ],
    'hw.battery.charge': [[{ 'hw.id': 'system', 'hw.type': 'battery' }, 0.42]],
    'hw.battery.time_left': [[{ 'hw.id': 'system', 'hw.type': 'battery' }, 4536]],
    'norvane.power.on_battery': [[{}, 1]],
    'hw.voltage': [
      [{ 'hw.id': 'DELL 7FHR', 'hw.name': 'DELL 7FHR', 'hw.type': 'battery' }, 11.4],
      [{ 'hw.id': 'Battery 1', 'hw.name': 'Battery 1', 'hw.type': 'battery' }, 12],
    ],
    'norvane.battery.rate': [[{ 'hw.id': 'DELL 7FHR', 'hw.name': 'DELL 7FHR', 'hw.type': 'battery' }, -9.5]],
    'norvane.battery.energy': ['design', 'full', 'remaining'].map((state, i) => [
      { 'hw.id': 'DELL 7FHR', 'hw.name': 'DELL 7FHR', 'hw.type': 'battery', 'norvane.battery.state': state },
      [201600, 184320, 82944][i],
    ]),
  };
  for (const [name, want] of Object.entries(expected)) assert.deepStrictEqual(points(metrics, name), want, name);
  // The ten busiest GPU processes only: busy.exe by its name, then pids 9010 down to 9002.
  const gpuTime = points(metrics, 'norvane.process.gpu.time');
  assert.deepStrictEqual(gpuTime[0], [{ 'process.pid': 4000001, 'process.executable.name': 'busy.exe', 'norvane.gpu.adapter': 'Test GPU 4000' }, 12.5]);
  assert.deepStrictEqual(gpuTime.slice(1).map(([a, v]) => [a['process.pid'], v]), [10, 9, 8, 7, 6, 5, 4, 3, 2].map((i) => [9000 + i, i]));
  assert.deepStrictEqual(points(metrics, 'norvane.process.gpu.utilization')[0][1], 0.4);
  assert.deepStrictEqual(
    points(metrics, 'norvane.process.gpu.memory.usage').slice(0, 2).map(([a, v]) => [a['norvane.gpu.memory.type'], v]),
    [['dedicated', 256 * MiB], ['shared', 16 * MiB]],
  );
  // The states of a volume add up to its size, and utilizations to 1.
  const c = points(metrics, 'system.filesystem.usage').filter(([a]) => a['system.device'] === 'C:');
  assert.deepStrictEqual(c.map(([a, v]) => [a['system.filesystem.state'], v]), [
    ['used', 255 * GiB + 4096 - 966367642],
    ['free', 0.75 * GiB],
    ['reserved', 966367642 - 0.75 * GiB],
  ]);
  const utilization = points(metrics, 'system.cpu.utilization').filter(([a]) => a['cpu.logical_number'] === 0);
  assert.deepStrictEqual(utilization.map(([a, v]) => [a['cpu.mode'], v]), [['user', 0.2], ['system', 0.08], ['interrupt', 0.01], ['dpc', 0.01], ['idle', 0.7]]);
  const memory = points(metrics, 'system.memory.utilization').map(([, v]) => v);
  assert.ok(Math.abs(memory[0] + memory[1] - 1) < 1e-12, `${memory}`);
});

test('services option: norvane.service.state, 1 for each service\'s state and 0 for the others; not observed without it', async () => {
  assert.deepStrictEqual([...SERVICE_INSTRUMENTS], ['norvane.service.state']);
  const without = await setUp({ monitor: standInMonitor(), api: standInApi() }).collect();
  assert.ok(!without.has('norvane.service.state'));
  const api = standInApi();
  const metrics = await setUp({ monitor: standInMonitor(), api, services: true }).collect();
  const metric = metrics.get('norvane.service.state');
  assert.strictEqual(kindOf(metric), 'updown');
  assert.strictEqual(metric.descriptor.unit, '1');
  const states = ['stopped', 'startPending', 'stopPending', 'running', 'continuePending', 'pausePending', 'paused'];
  const got = points(metrics, 'norvane.service.state');
  const expected = [['Dhcp', 'automatic', 'running'], ['Spooler', 'disabled', 'stopped'], ['Winedevice1', undefined, 'paused']].flatMap(([name, start, current]) =>
    states.map((state) => [{ 'norvane.service.name': name, ...(start && { 'norvane.service.start_type': start }), 'norvane.service.state': state }, state === current ? 1 : 0]),
  );
  assert.deepStrictEqual(got, expected);
  assert.strictEqual(api.calls.getServices, 1);
  assert.throws(() => setUp({ services: 1 }), { name: 'TypeError', code: 'ERR_NORVANE_INVALID_OPTION' });
});

test('nothing is observed for a figure the system does not give', async () => {
  const bare = sampleOf();
  const cases = [
    ['no swap', { memory: { ...bare.memory, swapTotal: undefined, swapUsed: undefined, swapFree: undefined } }, ['system.paging.usage', 'system.paging.utilization']],
    ['no disk counters', { disks: [] }, ['system.disk.io', 'system.disk.operations', 'system.disk.io_time']],
    ['no busy time', { disks: [{ ...bare.disks[0], busySeconds: undefined }] }, ['system.disk.io_time']],
    // The first sample of a monitor has no interval to give shares over.
    ['first sample', { cpu: { ...bare.cpu, processors: bare.cpu.processors.map((p) => ({ ...p, usage: undefined, modes: undefined })) } }, ['system.cpu.utilization']],
    ['exporter not in the list', { processes: bare.processes.slice(1) }, ['process.cpu.time', 'process.memory.usage', 'process.thread.count']],
    ['no GPU counters', { gpuProcesses: undefined }, ['norvane.process.gpu.time', 'norvane.process.gpu.utilization', 'norvane.process.gpu.memory.usage']],
    ['no temperatures', { temperatures: undefined }, ['hw.temperature']],
    [
      'no power status',
      { power: undefined },
      ['hw.battery.charge', 'hw.battery.time_left', 'hw.voltage', 'norvane.power.on_battery', 'norvane.battery.energy', 'norvane.battery.rate'],
    ],
  ];
  for (const [what, change, missing] of cases) {
    const { collect } = setUp({ monitor: standInMonitor(() => ({ ...sampleOf(), ...change })), api: standInApi() });
    const metrics = await collect();
    for (const name of Object.keys(EXPECTED)) {
      assert.strictEqual(points(metrics, name).length === 0, missing.includes(name), `${what}: ${name}`);
    }
  }
});

test('one reading per collection; a failed or late reading observes nothing of its own and holds nothing up', async () => {
  const monitor = standInMonitor();
  const api = standInApi();
  const { collect } = setUp({ monitor, api });
  await collect();
  await collect();
  assert.strictEqual(monitor.calls.sample, 2);
  assert.deepStrictEqual(api.calls, { getHostInfo: 1, getCpuInfo: 1, getConnections: 2, getServices: 0 }, 'the records that do not change are kept');

  const failing = setUp({ monitor: standInMonitor(new Error('no sample')), api: standInApi() });
  const only = [...(await failing.collect()).keys()].sort();
  assert.deepStrictEqual(only, ['system.cpu.frequency', 'system.cpu.physical.count', 'system.network.connections']);

  const stuck = standInMonitor(() => new Promise(() => {}));
  const late = setUp({ monitor: stuck, api: standInApi(), deadline: 200 });
  const started = Date.now();
  assert.deepStrictEqual([...(await late.collect()).keys()].sort(), ['system.cpu.frequency', 'system.cpu.physical.count', 'system.network.connections']);
  await late.collect();
  assert.ok(Date.now() - started < 5000, 'two collections, each held up to the deadline only');
  assert.strictEqual(stuck.calls.sample, 1, 'the late call is waited for, not repeated');
});

test('on a meter of the caller; after close() no reading is taken', async () => {
  const monitor = standInMonitor();
  const { collect, handle } = setUp({ monitor, api: standInApi() }, 'meter');
  assert.ok((await collect()).has('system.cpu.time'));
  handle.close();
  handle.close();
  // The SDK goes on exporting the sums it accumulated; no reading is taken for them.
  await collect();
  assert.strictEqual(monitor.calls.sample, 1);
  assert.strictEqual(monitor.calls.close, 0, "a monitor passed in is the caller's to close");
});

test('registerHostMetrics refuses what it cannot use, with a stable code', () => {
  const provider = new MeterProvider();
  const cases = [
    [undefined, {}, TypeError, 'ERR_INVALID_ARG_TYPE', /MeterProvider or a Meter/],
    [{}, {}, TypeError, 'ERR_INVALID_ARG_TYPE', /MeterProvider or a Meter/],
    [provider, null, TypeError, 'ERR_NORVANE_INVALID_OPTION', /must be an object/],
    [provider, { prefix: 'x' }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /unknown option `prefix`/],
    [provider, { deadline: -1 }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /deadline/],
    [provider, { deadline: 600001 }, RangeError, 'ERR_NORVANE_INVALID_OPTION', /at most 600000/],
    [provider, { monitor: 5 }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /sample\(\)/],
    [provider, { api: {} }, TypeError, 'ERR_NORVANE_INVALID_OPTION', /Promise API/],
  ];
  for (const [target, options, Kind, code, message] of cases) {
    assert.throws(() => registerHostMetrics(target, options), { name: Kind.name, code, message }, JSON.stringify(options));
  }
});

test('through @opentelemetry/exporter-prometheus: monotonic sums become counters, attributes labels', async () => {
  const exporter = new PrometheusExporter({ preventServerStart: true });
  const provider = new MeterProvider({ readers: [exporter] });
  registerHostMetrics(provider, { monitor: standInMonitor(), api: standInApi() });
  const { resourceMetrics } = await exporter.collect();
  // This exporter writes OpenMetrics' UNIT lines, which the text format has not.
  const text = new PrometheusSerializer().serialize(resourceMetrics).replace(/^# UNIT .*\n/gm, '');
  const families = parseExposition(text);
  const cpu = families.get('system_cpu_time_total');
  assert.strictEqual(cpu.type, 'counter');
  const idle = cpu.samples.find((s) => s.labels.cpu_mode === 'idle' && s.labels.cpu_logical_number === '64');
  assert.strictEqual(idle.value, 400);
  assert.strictEqual(families.get('system_network_io_total').type, 'counter');
  assert.strictEqual(families.get('system_memory_usage').type, 'gauge');
  assert.strictEqual(families.get('system_cpu_utilization').type, 'gauge');
  await provider.shutdown();
});

const hasMonitor = fs.existsSync(path.join(PACKAGE_DIR, 'monitor.js'));

test('the real machine: every instrument but those Wine gives no figure for, counters that grow', { skip: !hasMonitor && 'no monitor in the package yet' }, async () => {
  const { collect, handle } = setUp({});
  try {
    const first = await collect();
    const spent = spinFor(0.3);
    const second = await collect();
    // Wine gives no swap and no disk counters; interfaces, which the monitor lists here only in a
    // network namespace of a test's own, are the fleet driver's to check.
    const absent = ['system.paging.usage', 'system.paging.utilization', 'system.disk.io', 'system.disk.operations', 'system.disk.io_time'];
    absent.push('system.network.io', 'system.network.packet.count', 'system.network.errors', 'system.network.packet.dropped');
    // No GPU or thermal zone counters, and no battery device (monitor/sensors.test.js).
    absent.push('norvane.process.gpu.time', 'norvane.process.gpu.utilization', 'norvane.process.gpu.memory.usage', 'hw.temperature');
    absent.push('hw.battery.charge', 'hw.battery.time_left', 'hw.voltage', 'norvane.battery.energy', 'norvane.battery.rate');
    for (const name of Object.keys(EXPECTED)) {
      if (!absent.includes(name)) assert.ok(points(second, name).length > 0, name);
    }
    const own = (m) => points(m, 'process.cpu.time').reduce((s, [, v]) => s + v, 0);
    // At least what the spin got, give or take a tick of 10 ms, in which Wine counts the time.
    assert.ok(spent >= 0.3, `the spin between the collections got only ${spent} s of a processor in 10 s`);
    assert.ok(own(second) - own(first) >= spent - 0.02, `${own(first)} -> ${own(second)}, the spin got ${spent} s`);
    const logical = points(second, 'system.cpu.logical.count')[0][1];
    assert.strictEqual(points(second, 'system.cpu.time').length, logical * 5);
  } finally {
    handle.close();
  }
});

// The parts of the sample the exporters and the views ask for: derived from their collectors,
// instruments and panes, enough for every figure they show (a sample of those parts alone shows
// the same as a sample of all), each of them needed, and the exporters' own monitors made for them.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { Registry } = require('prom-client');
const { MeterProvider, MetricReader } = require('@opentelemetry/sdk-metrics');
const { PACKAGE_DIR, parseExposition } = require('./cli_support.js');
const { sampleOf, standInMonitor, standInApi } = require('./monitor_stand_in.js');

const { registerMetrics, partsOfCollectors, COLLECTORS } = require(path.join(PACKAGE_DIR, 'prometheus.js'));
// The collectors a registry has when none are named: all but the opt-in ones.
const DEFAULT_COLLECTORS = COLLECTORS.filter((c) => c !== 'processes' && c !== 'services');
const { registerHostMetrics, PARTS: OTEL_PARTS } = require(path.join(PACKAGE_DIR, 'opentelemetry.js'));
const monitorModule = require(path.join(PACKAGE_DIR, 'monitor.js'));
const { renderTop, initialView, TOP_PARTS } = require(path.join(PACKAGE_DIR, 'top_view.js'));
const { pageSample, LIVE_PARTS } = require(path.join(PACKAGE_DIR, 'live.js'));
const { partsOfGroups } = require(path.join(PACKAGE_DIR, 'watch_records.js'));

const { SAMPLE_PARTS } = require(path.join(PACKAGE_DIR, 'sample_parts.js'));

// The sample of `parts` only, as a monitor made for them gives it.
function only(sample, parts) {
  const kept = { time: sample.time, interval: sample.interval };
  for (const part of parts) kept[part] = sample[part];
  return kept;
}

const optionsOf = (collector) => (collector === 'processes' ? { processes: { top: 5 } } : {});

async function scrape(collector, sample) {
  const registry = new Registry();
  registerMetrics(registry, { monitor: standInMonitor(sample), api: standInApi(), collectors: [collector], ...optionsOf(collector) });
  const families = parseExposition(await registry.metrics());
  const success = families.get('norvane_scrape_collector_success').samples[0].value;
  families.delete('norvane_scrape_collector_success');
  families.delete('norvane_scrape_collector_duration_seconds');
  return { success, families };
}

// Parts whose absence is an answer of the system (no GPU counters, no thermal zone, no power
// status): a collector without them has fewer series, not a failure.
const MAY_BE_ABSENT = ['gpuProcesses', 'temperatures', 'power'];

test('the parts of each collector: enough for all its series, and none of them to spare', async () => {
  const expected = {
    host: [],
    cpu: ['cpu'],
    memory: ['memory'],
    volume: ['volumes'],
    disk: ['disks'],
    network: ['interfaces'],
    gpu: ['gpus'],
    gpu_processes: ['gpuProcesses', 'processes'],
    temperature: ['temperatures'],
    power: ['power'],
    process: ['processes'],
    connections: [],
    services: [],
    processes: ['processes'],
  };
  assert.deepStrictEqual([...COLLECTORS].sort(), Object.keys(expected).sort());
  const full = sampleOf();
  for (const collector of COLLECTORS) {
    const parts = partsOfCollectors([collector]);
    assert.deepStrictEqual(parts, expected[collector], collector);
    const all = await scrape(collector, full);
    const some = await scrape(collector, only(full, parts));
    assert.strictEqual(some.success, 1, `${collector} from its parts alone`);
    assert.deepStrictEqual(some.families, all.families, `${collector}: the same series from its parts as from all`);
    for (const missing of parts) {
      const without = await scrape(collector, only(full, parts.filter((p) => p !== missing)));
      if (MAY_BE_ABSENT.includes(missing)) {
        assert.strictEqual(without.success, 1, `${collector} without ${missing}`);
        assert.notDeepStrictEqual(without.families, all.families, `${collector} without ${missing} has fewer series`);
      } else {
        assert.strictEqual(without.success, 0, `${collector} without ${missing} fails`);
      }
    }
  }
  // The default collectors' parts: everything but the machine's traffic, which the exporter sums
  // in PromQL from the per-interface series.
  assert.deepStrictEqual(
    partsOfCollectors(['host', 'cpu', 'memory', 'volume', 'disk', 'network', 'gpu', 'gpu_processes', 'temperature', 'power', 'process', 'connections']),
    ['cpu', 'memory', 'volumes', 'disks', 'interfaces', 'gpus', 'gpuProcesses', 'processes', 'temperatures', 'power'],
  );
  assert.deepStrictEqual(partsOfCollectors(['cpu', 'memory']), ['cpu', 'memory']);
});

class TestReader extends MetricReader {
  async onForceFlush() {}
  async onShutdown() {}
}

async function observe(sample) {
  const reader = new TestReader();
  const provider = new MeterProvider({ readers: [reader] });
  const handle = registerHostMetrics(provider, { monitor: standInMonitor(sample), api: standInApi() });
  try {
    const { resourceMetrics } = await reader.collect();
    return resourceMetrics.scopeMetrics.flatMap((s) => s.metrics).map((m) => [m.descriptor.name, m.dataPoints.map((p) => [p.attributes, p.value])]);
  } finally {
    handle.close();
  }
}

test('the OpenTelemetry instruments observe the same from their parts alone as from all', async () => {
  assert.deepStrictEqual([...OTEL_PARTS].sort(), ['cpu', 'disks', 'gpuProcesses', 'interfaces', 'memory', 'power', 'processes', 'temperatures', 'volumes']);
  const full = sampleOf();
  assert.deepStrictEqual(await observe(only(full, OTEL_PARTS)), await observe(full));
});

// The exporters' own monitors are made by norvane/monitor's createMonitor, called at the first
// reading; this one records what it was asked for and hands the stand-in out.
async function madeWith(register) {
  const asked = [];
  const real = monitorModule.createMonitor;
  monitorModule.createMonitor = (options) => {
    asked.push(options);
    return standInMonitor();
  };
  try {
    await register();
  } finally {
    monitorModule.createMonitor = real;
  }
  return asked;
}

test("an exporter's own monitor is made for the parts of its collectors", async () => {
  for (const collectors of [['cpu'], ['memory', 'network'], ['process', 'volume'], undefined]) {
    const asked = await madeWith(async () => {
      const registry = new Registry();
      registerMetrics(registry, { api: standInApi(), ...(collectors && { collectors }) });
      await registry.metrics();
    });
    const expected = partsOfCollectors(collectors || DEFAULT_COLLECTORS);
    assert.deepStrictEqual(asked, [{ parts: expected }], String(collectors));
  }
  const asked = await madeWith(async () => {
    const reader = new TestReader();
    const handle = registerHostMetrics(new MeterProvider({ readers: [reader] }), { api: standInApi() });
    await reader.collect();
    handle.close();
  });
  assert.deepStrictEqual(asked, [{ parts: OTEL_PARTS }]);
  // The push sends the OpenTelemetry instruments, so its monitor is made for their parts.
  const { startPush } = require(path.join(PACKAGE_DIR, 'push.js'));
  const pushed = await madeWith(async () => {
    let sent;
    const done = new Promise((resolve) => (sent = resolve));
    const push = startPush({ url: 'http://127.0.0.1:9/', interval: 3600, api: standInApi(), send: async () => sent() });
    await done;
    await push.stop();
  });
  assert.deepStrictEqual(pushed, [{ parts: OTEL_PARTS }]);
  // Only the host's records: no sample, no monitor.
  const none = await madeWith(async () => {
    const registry = new Registry();
    registerMetrics(registry, { api: standInApi(), collectors: ['host'] });
    await registry.metrics();
  });
  assert.deepStrictEqual(none, []);
});

test('top and the live page show from their parts alone what they show from all', () => {
  // The machine's traffic beside the stand-in's interfaces, which the views show too.
  const full = { ...sampleOf(), network: { interfaces: 2, receivedBytes: 9000, sentBytes: 700, receivedBytesPerSecond: 1500, sentBytesPerSecond: 120 } };
  for (const parts of [TOP_PARTS, LIVE_PARTS]) {
    assert.ok(parts.every((p) => SAMPLE_PARTS.includes(p)), String(parts));
  }
  const size = { columns: 120, rows: 200 };
  assert.deepStrictEqual(renderTop(only(full, TOP_PARTS), initialView(), size), renderTop(full, initialView(), size));
  assert.deepStrictEqual(pageSample(only(full, LIVE_PARTS)), pageSample(full));
  // Without one of its parts, each shows less.
  for (const missing of TOP_PARTS) {
    assert.notDeepStrictEqual(
      renderTop(only(full, TOP_PARTS.filter((p) => p !== missing)), initialView(), size),
      renderTop(full, initialView(), size),
      `top without ${missing}`,
    );
  }
  for (const missing of LIVE_PARTS) {
    assert.notDeepStrictEqual(pageSample(only(full, LIVE_PARTS.filter((p) => p !== missing))), pageSample(full), `live page without ${missing}`);
  }
});

test('--watch asks for the parts of the groups it shows', () => {
  const cases = [
    [['cpu'], ['cpu']],
    [['disk'], ['processes']],
    [['network', 'host'], ['interfaces']],
    [['process', 'cpu'], ['processes', 'memory', 'cpu']],
  ];
  for (const [groups, parts] of cases) assert.deepStrictEqual(partsOfGroups(groups), parts, String(groups));
});

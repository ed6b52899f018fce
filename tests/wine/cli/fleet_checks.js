// Run by fleet.driver.sh with the Linux node, as root: starts one `norvane serve` per machine
// (node.exe under Wine, in the machine's network namespace and Wine prefix, bound to the
// namespace's address on the default port) and one Prometheus server that finds them through a
// file_sd target file, then checks per-machine and fleet-wide PromQL through its query API. The
// first machine also runs the OpenTelemetry instruments behind @opentelemetry/exporter-prometheus,
// whose interface counters are checked beside the exporter's.
// Every process is ended here when the checks finish; their ids also go to FLEET_WORK/pids, which
// the driver ends on any path the checks did not get to.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const dgram = require('node:dgram');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { started, until, startPrometheus, queryAt, stop, traceProcStat, busyRates } = require('./prometheus_support.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const WORK = process.env.FLEET_WORK;
const { machines: MACHINES, drive: DRIVE } = JSON.parse(fs.readFileSync(path.join(WORK, 'fleet.json'), 'utf8'));
const { WINE, NODE_EXE, winePath } = require('../wine_env.js');
const CLI = winePath(path.join(ROOT, 'npm', 'norvane', 'cli.js'));
const PORT = 19182; // the exporter's default: each machine has the port to itself
const OTEL_PORT = 9464; // @opentelemetry/exporter-prometheus's default
const OTEL_SCRIPT = winePath(path.join(__dirname, 'opentelemetry_exporter.js'));
const instance = (m) => `${m.address}:${PORT}`;
const byName = Object.fromEntries(MACHINES.map((m) => [m.name, m]));
// The rate's range: five scrapes at one a second.
const RANGE = '5s';

const exporters = new Map();
let otel;
let prometheus;
let query;

before(async () => {
  for (const m of MACHINES) {
    // `ip netns exec` enters the namespace and runs Wine in it; the prefix's wineserver starts
    // there with it, so this machine's node.exe sees this namespace's interfaces only.
    const child = started(
      WORK,
      spawn('ip', ['netns', 'exec', m.namespace, WINE, NODE_EXE, CLI, 'serve', '--host', m.address], {
        env: { ...process.env, WINEPREFIX: m.prefix, WINEDEBUG: '-all' },
        stdio: ['ignore', fs.openSync(path.join(WORK, `${m.name}.out`), 'w'), fs.openSync(path.join(WORK, `${m.name}.err`), 'w')],
      }),
    );
    const exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    exporters.set(m.name, { child, exit });
  }
  const a = MACHINES[0];
  otel = started(
    WORK,
    spawn('ip', ['netns', 'exec', a.namespace, WINE, NODE_EXE, OTEL_SCRIPT, String(OTEL_PORT), a.address], {
      env: { ...process.env, WINEPREFIX: a.prefix, WINEDEBUG: '-all' },
      stdio: ['ignore', fs.openSync(path.join(WORK, 'opentelemetry.out'), 'w'), fs.openSync(path.join(WORK, 'opentelemetry.err'), 'w')],
    }),
  );
  // The targets as a discovery tool would write them, with a label of the fleet's own.
  const targets = MACHINES.map((m) => ({ targets: [instance(m)], labels: { machine: m.name } }));
  fs.writeFileSync(path.join(WORK, 'targets.json'), JSON.stringify(targets, null, 2));
  prometheus = await startPrometheus(
    WORK,
    { fleet: { file: path.join(WORK, 'targets.json') }, fleet_opentelemetry: [`${a.address}:${OTEL_PORT}`] },
    {
      // Low space: under a tenth of the volume and under 1 GiB free, the usual pair (a large
      // volume a tenth free is no emergency, a small one may never have more).
      rules: [
        'groups:',
        '  - name: fleet',
        '    rules:',
        '      - alert: VolumeLow',
        '        expr: norvane_volume_free_bytes / norvane_volume_size_bytes < 0.1 and norvane_volume_free_bytes < 1073741824',
        '',
      ].join('\n'),
    },
  );
  query = prometheus.query;
  // Every machine up in the last scrape and scraped often enough for a rate over RANGE.
  await until('every machine scraped six times', 90, async () => {
    const counts = await query(`count_over_time(up{job="fleet"}[10s]) >= 6 and up{job="fleet"} == 1`);
    return counts.length === MACHINES.length ? counts : undefined;
  });
  await until('the OpenTelemetry exporter scraped', 60, async () => {
    const [up] = await query('up{job="fleet_opentelemetry"} == 1');
    return up;
  });
});

after(async () => {
  if (prometheus) await stop(prometheus.child, 'SIGTERM');
  for (const { child } of exporters.values()) await stop(child, 'SIGKILL');
  await stop(otel, 'SIGKILL');
});

test('the target file gives three machines, each up, with its own label and its interface only', async (t) => {
  const up = await query('up{job="fleet"}');
  t.diagnostic(up.map((r) => `${r.metric.instance} ${r.metric.machine} ${r.value[1]}`).join('; '));
  assert.deepStrictEqual(
    up.map((r) => [r.metric.instance, r.metric.machine, r.value[1]]).sort(),
    MACHINES.map((m) => [instance(m), m.name, '1']).sort(),
  );
  // Each exporter sees the interfaces of its own namespace: loopback and its end of the pair.
  const interfaces = await query('norvane_network_up{job="fleet"}');
  for (const m of MACHINES) {
    const own = interfaces.filter((r) => r.metric.machine === m.name).map((r) => [r.metric.interface, r.value[1]]);
    assert.deepStrictEqual(own.sort(), [[m.interface, '1'], ['lo', '1']], m.name);
  }
});

test('busy processor seconds per second: one series per machine, each what /proc/stat says, the fleet sum their sum', async (t) => {
  const tracing = traceProcStat();
  await new Promise((resolve) => setTimeout(resolve, 6000));
  const trace = tracing.stop();
  const at = trace[trace.length - 1].at / 1000;
  const perMachine = await queryAt(prometheus.port, `sum by (instance) (rate(norvane_cpu_seconds_total{job="fleet",mode!="idle"}[${RANGE}]))`, at);
  const fleet = await queryAt(prometheus.port, `sum(rate(norvane_cpu_seconds_total{job="fleet",mode!="idle"}[${RANGE}]))`, at);
  t.diagnostic(`busy processors by rate(): ${perMachine.map((r) => `${r.metric.instance} ${Number(r.value[1]).toFixed(3)}`).join(', ')}; ` +
    `fleet ${Number(fleet[0].value[1]).toFixed(3)}`);
  assert.deepStrictEqual(perMachine.map((r) => r.metric.instance).sort(), MACHINES.map(instance).sort());
  assert.ok(perMachine.every((r) => Object.keys(r.metric).length === 1), 'by instance only');
  const values = perMachine.map((r) => Number(r.value[1]));
  // Every machine of this fleet is the same Linux host: at most all of its processors busy.
  for (const v of values) assert.ok(v > 0 && v <= os.cpus().length, `${v} busy processors`);
  const sum = values.reduce((s, v) => s + v, 0);
  assert.ok(Math.abs(Number(fleet[0].value[1]) - sum) <= 1e-9 * Math.max(1, sum), `fleet ${fleet[0].value[1]}, machines ${sum}`);
  // Each machine's busy seconds between two of its scrapes, against /proc/stat between the same
  // instants.
  const rates = await busyRates(prometheus.port, 'norvane_cpu_seconds_total{job="fleet",mode!="idle"}', trace, 'instance');
  for (const [machine, r] of Object.entries(rates)) {
    t.diagnostic(`${machine}: exported ${r.exported.toFixed(3)}, /proc/stat ${r.linux.toFixed(3)} over the same ${r.seconds.toFixed(1)} s`);
  }
  assert.deepStrictEqual(Object.keys(rates).sort(), MACHINES.map(instance).sort());
  for (const [machine, { exported, linux }] of Object.entries(rates)) {
    assert.ok(Math.abs(exported - linux) <= Math.max(0.35, 0.1 * linux), `${machine}: exported ${exported}, /proc/stat ${linux}`);
  }
  // Each machine counts its logical processors, five modes each.
  const modes = await query('count by (instance) (norvane_cpu_seconds_total{job="fleet"})');
  assert.deepStrictEqual(modes.map((r) => r.value[1]), MACHINES.map(() => String(5 * os.cpus().length)));
});

test('the low-space alert fires for the nearly full drive of one machine and nothing else', async (t) => {
  const b = instance(byName[DRIVE.machine]);
  const firing = await until('the alert fires', 30, async () => {
    const r = await query('ALERTS{alertname="VolumeLow",alertstate="firing"}');
    return r.length ? r : undefined;
  });
  t.diagnostic(`firing: ${firing.map((r) => `${r.metric.instance} ${r.metric.volume}`).join('; ')}`);
  assert.deepStrictEqual(firing.map((r) => [r.metric.instance, r.metric.volume]), [[b, 'D:']]);
  // The drive in exact bytes, as statfs gives it.
  const [size] = await query(`norvane_volume_size_bytes{instance="${b}",volume="D:"}`);
  const [free] = await query(`norvane_volume_free_bytes{instance="${b}",volume="D:"}`);
  assert.deepStrictEqual([Number(size.value[1]), Number(free.value[1])], [DRIVE.totalBytes, DRIVE.freeBytes]);
  // The others have no D:.
  assert.deepStrictEqual((await query('count by (instance) (norvane_volume_size_bytes{job="fleet",volume="D:"})')).map((r) => r.metric.instance), [b]);
});

// Octets a datagram of `payload` bytes takes on an Ethernet link as Linux counts them: Ethernet,
// IPv4 and UDP headers and the payload (no frame check sequence).
const frameBytes = (payload) => 14 + 20 + 8 + payload;

function sysCounter(m, name) {
  return Number(execFileSync('ip', ['netns', 'exec', m.namespace, 'cat', `/sys/class/net/${m.interface}/statistics/${name}`], { encoding: 'utf8' }));
}

test('a known amount of traffic to one machine is counted by its exporter, in bytes and packets, and not by the others', async (t) => {
  const a = byName.a;
  const COUNT = 2000;
  const PAYLOAD = 1000;
  const otelCounters = async (time) => {
    const one = async (promql) => {
      const r = await queryAt(prometheus.port, promql, time);
      assert.strictEqual(r.length, 1, promql);
      return Number(r[0].value[1]);
    };
    return {
      bytes: await one(`system_network_io_total{job="fleet_opentelemetry",network_interface_name="${a.interface}",network_io_direction="receive"}`),
      packets: await one(`system_network_packet_count_total{job="fleet_opentelemetry",system_device="${a.interface}",network_io_direction="receive"}`),
    };
  };
  const counters = async (name, time) => {
    const r = await queryAt(prometheus.port, `${name}{job="fleet",interface=~"fleet-."}`, time);
    return Object.fromEntries(r.map((s) => [s.metric.machine, Number(s.value[1])]));
  };
  const sysBefore = sysCounter(a, 'rx_bytes');
  // A scrape after the reading above, then the datagrams, then a scrape after them.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const t0 = Date.now() / 1000;
  const bytes0 = await counters('norvane_network_receive_bytes_total', t0);
  const packets0 = await counters('norvane_network_receive_packets_total', t0);
  const otel0 = await otelCounters(t0);
  // To the discard port of machine a, which nothing listens on: the datagrams are counted on
  // arrival and dropped after.
  const socket = dgram.createSocket('udp4');
  const data = Buffer.alloc(PAYLOAD, 0x6e);
  try {
    for (let i = 0; i < COUNT; i += 1) {
      await new Promise((resolve, reject) => socket.send(data, 9, a.address, (error) => (error ? reject(error) : resolve())));
    }
  } finally {
    socket.close();
  }
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const t1 = Date.now() / 1000;
  const bytes1 = await counters('norvane_network_receive_bytes_total', t1);
  const packets1 = await counters('norvane_network_receive_packets_total', t1);
  const otel1 = await otelCounters(t1);
  const sysDelta = sysCounter(a, 'rx_bytes') - sysBefore;
  const known = COUNT * frameBytes(PAYLOAD);
  const delta = Object.fromEntries(MACHINES.map((m) => [m.name, [bytes1[m.name] - bytes0[m.name], packets1[m.name] - packets0[m.name]]]));
  t.diagnostic(`received bytes, packets over ${(t1 - t0).toFixed(1)} s: ${JSON.stringify(delta)}; sent ${known} bytes; /sys ${sysDelta}`);
  // Besides the datagrams, only the scrapes' requests and acknowledgements: a few hundred bytes
  // and a few packets a second.
  const SLACK_BYTES = 64 * 1024;
  const SLACK_PACKETS = 200;
  assert.ok(sysDelta >= known && sysDelta <= known + SLACK_BYTES, `/sys counted ${sysDelta} bytes`);
  assert.ok(delta.a[0] >= known && delta.a[0] <= known + SLACK_BYTES, `machine a: ${delta.a[0]} bytes for ${known}`);
  assert.ok(delta.a[1] >= COUNT && delta.a[1] <= COUNT + SLACK_PACKETS, `machine a: ${delta.a[1]} packets for ${COUNT}`);
  for (const m of MACHINES.filter((x) => x !== a)) {
    assert.ok(delta[m.name][0] < SLACK_BYTES, `machine ${m.name}: ${delta[m.name][0]} bytes`);
    assert.ok(delta[m.name][1] < SLACK_PACKETS, `machine ${m.name}: ${delta[m.name][1]} packets`);
  }
  // The same through OpenTelemetry's instruments on machine a.
  const otelBytes = otel1.bytes - otel0.bytes;
  const otelPackets = otel1.packets - otel0.packets;
  t.diagnostic(`OpenTelemetry on machine a: ${otelBytes} bytes, ${otelPackets} packets received`);
  assert.ok(otelBytes >= known && otelBytes <= known + SLACK_BYTES, `OpenTelemetry: ${otelBytes} bytes for ${known}`);
  assert.ok(otelPackets >= COUNT && otelPackets <= COUNT + SLACK_PACKETS, `OpenTelemetry: ${otelPackets} packets for ${COUNT}`);
});

test('stopping one exporter turns its up to 0 and only its', async (t) => {
  const c = byName.c;
  const { child, exit } = exporters.get(c.name);
  child.kill('SIGINT');
  let timer;
  const ended = await Promise.race([
    exit,
    new Promise((resolve) => {
      timer = setTimeout(() => resolve({ code: 'still running after 30 s' }), 30000);
    }),
  ]);
  clearTimeout(timer);
  assert.deepStrictEqual(ended, { code: 0, signal: null }, fs.readFileSync(path.join(WORK, 'c.err'), 'utf8'));
  const down = await until('up of machine c is 0', 30, async () => {
    const [now] = await query(`up{instance="${instance(c)}"}`);
    return now && now.value[1] === '0' ? now : undefined;
  });
  const stoppedAt = Number(down.value[0]);
  // Three more scrapes of the others after it.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const up = await query('up{job="fleet"}');
  t.diagnostic(up.map((r) => `${r.metric.instance} ${r.value[1]}`).join('; '));
  assert.deepStrictEqual(up.map((r) => [r.metric.machine, r.value[1]]).sort(), [['a', '1'], ['b', '1'], ['c', '0']]);
  const since = Math.max(1, Math.round(Date.now() / 1000 - stoppedAt));
  const others = await query(`min_over_time(up{job="fleet",machine!="c"}[${since}s])`);
  assert.deepStrictEqual(others.map((r) => [r.metric.machine, r.value[1]]).sort(), [['a', '1'], ['b', '1']]);
  assert.deepStrictEqual((await query('count(up{job="fleet"} == 1)')).map((r) => r.value[1]), ['2']);
});

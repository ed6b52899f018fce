// Run by prometheus.driver.sh with the Linux node: starts `norvane serve` in node.exe under Wine
// (prefix PROM_PREFIX, with a tmpfs drive D: of known size), an exporter on fixed readings with
// one failing and one slow collector (Linux node), the OpenTelemetry instruments behind
// @opentelemetry/exporter-prometheus (node.exe, same prefix), and a Prometheus server that scrapes
// them every second, all on loopback ports of their own, then asks Prometheus's HTTP API what it
// scraped.
// Every process is ended here when the checks finish; their ids also go to PROM_WORK/pids, which
// the driver ends on any path the checks did not get to.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { freePort, started, until, startPrometheus, stop, traceProcStat, busyRates } = require('./prometheus_support.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const WORK = process.env.PROM_WORK;
const PREFIX = process.env.PROM_PREFIX;
const DRIVE = JSON.parse(fs.readFileSync(path.join(WORK, 'drive.json'), 'utf8'));
const { WINE, NODE_EXE, winePath } = require('../wine_env.js');
const CLI = winePath(path.join(ROOT, 'npm', 'norvane', 'cli.js'));
const STAND_IN_DEADLINE = 400;
// The machine's figures come from the monitor; a package without one serves the host collector only.
const NO_MONITOR = !fs.existsSync(path.join(ROOT, 'npm', 'norvane', 'monitor.js')) && 'no monitor in the package yet';

let exporter;
let exporterExit;
let standIn;
let prometheus;
let exporterPort;
let standInPort;
let otel;
let otelPort;
let query;

function output(name) {
  return fs.openSync(path.join(WORK, name), 'w');
}

function readOutput(name) {
  return fs.readFileSync(path.join(WORK, name), 'utf8');
}

before(async () => {
  exporterPort = await freePort();
  standInPort = await freePort();
  // The exporter binds to 127.0.0.1 unless told otherwise: no --host here.
  exporter = started(
    WORK,
    spawn(WINE, [NODE_EXE, CLI, 'serve', '--port', String(exporterPort)], {
      env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' },
      stdio: ['ignore', output('exporter.out'), output('exporter.err')],
    }),
  );
  exporterExit = new Promise((resolve) => exporter.once('exit', (code, signal) => resolve({ code, signal })));
  standIn = started(
    WORK,
    spawn(process.execPath, [path.join(__dirname, 'stand_in_exporter.js'), String(standInPort), String(STAND_IN_DEADLINE)], {
      stdio: ['ignore', output('stand_in.out'), output('stand_in.err')],
    }),
  );
  otelPort = await freePort();
  const otelScript = winePath(path.join(__dirname, 'opentelemetry_exporter.js'));
  otel = started(
    WORK,
    spawn(WINE, [NODE_EXE, otelScript, String(otelPort)], {
      env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' },
      stdio: ['ignore', output('opentelemetry.out'), output('opentelemetry.err')],
    }),
  );
  await until('the exporter answers', 90, async () => {
    const response = await fetch(`http://127.0.0.1:${exporterPort}/metrics`);
    return response.status === 200 ? true : undefined;
  });
  prometheus = await startPrometheus(WORK, {
    norvane: [`127.0.0.1:${exporterPort}`],
    stand_in: [`127.0.0.1:${standInPort}`],
    opentelemetry: [`127.0.0.1:${otelPort}`],
  });
  query = prometheus.query;
});

after(async () => {
  if (prometheus) await stop(prometheus.child, 'SIGTERM');
  await stop(standIn, 'SIGTERM');
  await stop(exporter, 'SIGKILL');
  await stop(otel, 'SIGKILL');
});

test('Prometheus scrapes the exporter: up is 1, over several scrapes, every collector succeeding', async (t) => {
  const up = await until('up == 1 after three scrapes', 60, async () => {
    const [count] = await query('count_over_time(up{job="norvane"}[1m])');
    const [now] = await query('up{job="norvane"}');
    return count && Number(count.value[1]) >= 3 && now && now.value[1] === '1' ? now : undefined;
  });
  t.diagnostic(`up: ${JSON.stringify(up)}`);
  assert.deepStrictEqual(up.metric, { __name__: 'up', instance: `127.0.0.1:${exporterPort}`, job: 'norvane' });
  if (NO_MONITOR) return;
  const flags = await query('norvane_scrape_collector_success{job="norvane"}');
  t.diagnostic(`success: ${flags.map((r) => `${r.metric.collector}=${r.value[1]}`).join(' ')}`);
  assert.deepStrictEqual(
    flags.map((r) => [r.metric.collector, r.value[1]]).sort(),
    ['connections', 'cpu', 'disk', 'gpu', 'gpu_processes', 'host', 'memory', 'network', 'power', 'process', 'temperature', 'volume'].map((c) => [c, '1']),
  );
  // The exporter's own listening socket is one of the TCP connections it counts.
  const [listening] = await query('norvane_tcp_connections{job="norvane",state="listen"}');
  t.diagnostic(`listening: ${JSON.stringify(listening)}`);
  assert.ok(listening && Number(listening.value[1]) >= 1, 'at least the exporter listens');
});

test("memory total equals Linux's MemTotal within a page, in exact bytes", { skip: NO_MONITOR }, async (t) => {
  const [total] = await query('norvane_memory_total_bytes{job="norvane"}');
  t.diagnostic(`norvane_memory_total_bytes: ${JSON.stringify(total)}`);
  const memTotal = Number(/^MemTotal:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) * 1024;
  const bytes = Number(total.value[1]);
  // Wine reports MemTotal less a page.
  assert.ok(bytes <= memTotal && memTotal - bytes <= 4096, `${bytes} bytes, MemTotal ${memTotal} bytes`);
});

test('the tmpfs drive D: in exact bytes, and a low-space alert over volume_free_bytes', { skip: NO_MONITOR }, async (t) => {
  const [size] = await query('norvane_volume_size_bytes{job="norvane",volume=~"D:.*"}');
  const [free] = await query('norvane_volume_free_bytes{job="norvane",volume=~"D:.*"}');
  t.diagnostic(`D: ${JSON.stringify(size)} ${JSON.stringify(free)}; statfs ${JSON.stringify(DRIVE)}`);
  assert.strictEqual(Number(size.value[1]), DRIVE.totalBytes);
  assert.strictEqual(Number(free.value[1]), DRIVE.freeBytes);
  // The driver filled the drive beyond 90 %: an alert's expression picks it out.
  const low = await query('norvane_volume_free_bytes{job="norvane"} / norvane_volume_size_bytes{job="norvane"} < 0.1');
  const picked = low.map((r) => r.metric.volume).sort();
  assert.ok(picked.some((v) => v.startsWith('D:')), picked.join(' '));
});

test('busy processor seconds per second agree with /proc/stat while a child keeps one processor busy', { skip: NO_MONITOR }, async (t) => {
  const busy = spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' });
  started(WORK, busy);
  try {
    // Let the child run for a few scrapes, then trace /proc/stat over several more.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const tracing = traceProcStat();
    await new Promise((resolve) => setTimeout(resolve, 8000));
    const trace = tracing.stop();
    const rates = {
      ...(await busyRates(prometheus.port, 'norvane_cpu_seconds_total{job="norvane",mode!="idle"}', trace, 'job')),
      // The same through OpenTelemetry's instruments, from a process of their own.
      ...(await busyRates(prometheus.port, 'system_cpu_time_total{job="opentelemetry",cpu_mode!="idle"}', trace, 'job')),
    };
    for (const [job, r] of Object.entries(rates)) {
      t.diagnostic(`${job}: busy processors exported ${r.exported.toFixed(3)}, /proc/stat ${r.linux.toFixed(3)} over the same ${r.seconds.toFixed(1)} s`);
    }
    assert.deepStrictEqual(Object.keys(rates).sort(), ['norvane', 'opentelemetry']);
    for (const [job, { exported, linux }] of Object.entries(rates)) {
      assert.ok(linux >= 0.8, `the child keeps a processor busy: /proc/stat says ${linux}`);
      assert.ok(Math.abs(exported - linux) <= Math.max(0.35, 0.1 * linux), `${job}: exported ${exported}, /proc/stat ${linux}`);
    }
  } finally {
    await stop(busy, 'SIGKILL');
  }
});

test('OpenTelemetry through @opentelemetry/exporter-prometheus: Prometheus types monotonic sums as counters, the rest as gauges, attributes as labels, figures equal to the exporter\'s', { skip: NO_MONITOR }, async (t) => {
  await until('the OpenTelemetry exporter scraped twice', 60, async () => {
    const [count] = await query('count_over_time(up{job="opentelemetry"}[1m])');
    const [now] = await query('up{job="opentelemetry"}');
    return count && Number(count.value[1]) >= 2 && now && now.value[1] === '1' ? true : undefined;
  });
  const response = await fetch(`http://127.0.0.1:${prometheus.port}/api/v1/metadata`);
  const metadata = (await response.json()).data;
  const typeOf = (name) => metadata[name] && metadata[name][0].type;
  const types = {
    system_cpu_time_total: 'counter',
    system_network_io_total: 'counter',
    process_cpu_time_total: 'counter',
    system_memory_usage: 'gauge',
    system_memory_limit: 'gauge',
    system_filesystem_limit: 'gauge',
    system_filesystem_utilization: 'gauge',
    system_cpu_logical_count: 'gauge',
  };
  // Interfaces are listed only in a namespace of a test's own (the fleet suite's); no counter of
  // theirs here, so only those families Prometheus has seen are asked for.
  if (!typeOf('system_network_io_total')) delete types.system_network_io_total;
  t.diagnostic(`types: ${JSON.stringify(Object.fromEntries(Object.keys(types).map((n) => [n, typeOf(n)])))}`);
  for (const [name, type] of Object.entries(types)) assert.strictEqual(typeOf(name), type, name);

  const cpu = await query('system_cpu_time_total{job="opentelemetry"}');
  const logical = Number((await query('norvane_cpu_logical_processors{job="norvane"}'))[0].value[1]);
  assert.strictEqual(cpu.length, 5 * logical);
  assert.deepStrictEqual([...new Set(cpu.map((r) => r.metric.cpu_mode))].sort(), ['dpc', 'idle', 'interrupt', 'system', 'user']);
  assert.deepStrictEqual([...new Set(cpu.map((r) => r.metric.cpu_logical_number))].length, logical);
  // The two exporters read the same machine: equal memory, and the drive D: in exact bytes.
  const [limit] = await query('system_memory_limit{job="opentelemetry"}');
  const [total] = await query('norvane_memory_total_bytes{job="norvane"}');
  assert.strictEqual(limit.value[1], total.value[1]);
  const drive = await query('system_filesystem_limit{job="opentelemetry",system_device=~"D:.*"}');
  t.diagnostic(`D: ${JSON.stringify(drive)}`);
  assert.strictEqual(drive.length, 1);
  assert.strictEqual(Number(drive[0].value[1]), DRIVE.totalBytes);
  const states = await query('system_filesystem_usage{job="opentelemetry",system_device=~"D:.*"}');
  const byState = Object.fromEntries(states.map((r) => [r.metric.system_filesystem_state, Number(r.value[1])]));
  assert.strictEqual(byState.used + byState.free + byState.reserved, DRIVE.totalBytes, JSON.stringify(byState));
  assert.strictEqual(byState.free, DRIVE.freeBytes);
});

test("boot time equals Linux's within a few seconds", async (t) => {
  const [boot] = await query('norvane_host_boot_time_seconds{job="norvane"}');
  t.diagnostic(`norvane_host_boot_time_seconds: ${JSON.stringify(boot)}`);
  const btime = Number(/^btime (\d+)/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
  assert.ok(Math.abs(Number(boot.value[1]) - btime) <= 3, `${boot.value[1]} against btime ${btime}`);
});

test('a failing collector and a late one are 0 in scrape_collector_success, the others 1 with their series', async (t) => {
  const flags = await until('the stand-in exporter scraped', 30, async () => {
    const r = await query('norvane_scrape_collector_success{job="stand_in"}');
    return r.length ? r : undefined;
  });
  const got = Object.fromEntries(flags.map((r) => [r.metric.collector, r.value[1]]));
  t.diagnostic(`stand-in success: ${JSON.stringify(got)}`);
  assert.deepStrictEqual(got, {
    host: '0',
    cpu: '1',
    memory: '1',
    volume: '0',
    disk: '1',
    network: '1',
    gpu: '1',
    gpu_processes: '1',
    temperature: '1',
    power: '1',
    process: '1',
    connections: '1',
  });
  const [late] = await query('norvane_scrape_collector_duration_seconds{job="stand_in",collector="host"}');
  assert.strictEqual(Number(late.value[1]), STAND_IN_DEADLINE / 1000, 'the late collector took the deadline');
  const [up] = await query('up{job="stand_in"}');
  assert.strictEqual(up.value[1], '1', 'the scrape itself was served within the scrape timeout');
  assert.strictEqual((await query('norvane_volume_size_bytes{job="stand_in"}')).length, 0);
  assert.strictEqual((await query('norvane_host_info{job="stand_in"}')).length, 0);
  assert.strictEqual((await query('norvane_cpu_seconds_total{job="stand_in"}')).length, 10);
});

test('the exporter stops cleanly on SIGINT, and Prometheus then finds it down', async (t) => {
  exporter.kill('SIGINT');
  let timer;
  const exit = await Promise.race([
    exporterExit,
    new Promise((resolve) => {
      timer = setTimeout(() => resolve({ code: 'still running after 30 s' }), 30000);
    }),
  ]);
  clearTimeout(timer);
  assert.deepStrictEqual(exit, { code: 0, signal: null }, readOutput('exporter.err'));
  assert.match(
    readOutput('exporter.out'),
    /serving metrics on http:\/\/127\.0\.0\.1:(\d+)\/metrics\nnorvane: live page on http:\/\/127\.0\.0\.1:\1\/\nnorvane: SIGINT, stopping\n/,
  );
  const down = await until('up == 0', 30, async () => {
    const [now] = await query('up{job="norvane"}');
    return now && now.value[1] === '0' ? now : undefined;
  });
  t.diagnostic(`up after the exporter stopped: ${JSON.stringify(down)}`);
});

// Run by fleet_push.driver.sh with the Linux node, as root: starts the receiver (VictoriaMetrics,
// OTLP with Prometheus-style names) in its namespace and one `norvane push` per machine (node.exe
// under Wine, in the machine's namespace and prefix, every second), measures the delay from a
// sample to its being queryable and the pushers' processor time while the receiver answers, then
// stops the receiver for 60 s while the machines go on sampling, starts it again on the same
// storage, stops the pushers and looks for every point of every machine.
// Every process is ended here when the checks finish; their ids also go to FLEET_WORK/pids, which
// the driver ends on any path the checks did not get to.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { started, until, stop, traceProcStat, busyRates } = require('./prometheus_support.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const WORK = process.env.FLEET_WORK;
const { machines: MACHINES, receiver: RECEIVER } = JSON.parse(fs.readFileSync(path.join(WORK, 'fleet.json'), 'utf8'));
const { WINE, NODE_EXE, winePath } = require('../wine_env.js');
const CLI = winePath(path.join(ROOT, 'npm', 'norvane', 'cli.js'));
const PORT = 8428; // VictoriaMetrics' default: the receiver has its namespace to itself
const BASE = `http://${RECEIVER.address}:${PORT}`;
const OUTAGE_SECONDS = 60;
// How long the figures are measured while the receiver answers.
const STEADY_SECONDS = 20;
const DATA = path.join(WORK, 'receiver-data');

let receiver;
const pushers = new Map();
// Filled by the checks in order; the later ones read what the earlier ones found.
const found = {};

function startReceiver(name) {
  const [program, ...args] = RECEIVER.command;
  const child = started(
    WORK,
    spawn(
      'ip',
      [
        'netns', 'exec', RECEIVER.namespace, program, ...args,
        `-httpListenAddr=:${PORT}`,
        `-storageDataPath=${DATA}`,
        // Fresh points answer queries at once, and no answer comes from a cache.
        '-search.latencyOffset=0s',
        '-search.disableCache',
        // The names a Prometheus user writes: system_cpu_time_seconds_total{cpu_mode="idle"}.
        '-opentelemetry.usePrometheusNaming',
      ],
      { stdio: ['ignore', 'ignore', fs.openSync(path.join(WORK, `${name}.log`), 'w')] },
    ),
  );
  return child;
}

async function query(promql, time) {
  const at = time === undefined ? '' : `&time=${time}`;
  const response = await fetch(`${BASE}/api/v1/query?query=${encodeURIComponent(promql)}${at}`);
  const body = await response.json();
  if (body.status !== 'success') throw new Error(`${promql}: ${JSON.stringify(body)}`);
  return body.data.result;
}

// Every raw point of the series `selector` picks: [{ metric, values, timestamps (ms) }].
async function exported(selector) {
  const response = await fetch(`${BASE}/api/v1/export`, { method: 'POST', body: new URLSearchParams({ 'match[]': selector }) });
  const text = await response.text();
  assert.strictEqual(response.status, 200, text);
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

const ready = () => until('the receiver answers', 60, async () => ((await fetch(`${BASE}/health`)).status === 200 ? true : undefined));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const log = (name) => {
  try {
    return fs.readFileSync(path.join(WORK, name), 'utf8');
  } catch {
    return '';
  }
};

// Processor seconds of each of the prefix's Linux processes (node.exe, wineserver, Wine's
// services), found by the WINEPREFIX in their environment, from /proc/PID/stat.
function prefixTicks(prefix) {
  const ticks = {};
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (!env.includes(`WINEPREFIX=${prefix}`)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fieldsAfter = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime and stime: fields 14 and 15, the 12th and 13th after the name.
      ticks[`${name}:${pid}`] = Number(fieldsAfter[11]) + Number(fieldsAfter[12]);
    } catch {
      // A process that ended meanwhile.
    }
  }
  return ticks;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

before(async () => {
  receiver = startReceiver('receiver');
  await ready();
  for (const m of MACHINES) {
    const url = `http://${m.receiver}:${PORT}/opentelemetry/v1/metrics`;
    const child = started(
      WORK,
      spawn('ip', ['netns', 'exec', m.namespace, WINE, NODE_EXE, CLI, 'push', url, '--interval', '1', '--id', m.name, '--grace', '20'], {
        env: { ...process.env, WINEPREFIX: m.prefix, WINEDEBUG: '-all' },
        stdio: ['ignore', fs.openSync(path.join(WORK, `${m.name}.out`), 'w'), fs.openSync(path.join(WORK, `${m.name}.err`), 'w')],
      }),
    );
    const exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    pushers.set(m.name, { child, exit });
  }
  await until('every machine pushing', 120, async () => {
    const r = await query('norvane_push_samples_total > 2');
    return r.length === MACHINES.length ? r : undefined;
  }).catch((error) => {
    throw new Error(`${error.message}\n${MACHINES.map((m) => `${m.name}: ${log(`${m.name}.err`)}`).join('\n')}`);
  });
});

after(async () => {
  for (const { child } of pushers.values()) await stop(child, 'SIGKILL');
  await stop(receiver, 'SIGTERM');
});

test('while the receiver answers: a sample is queryable soon after it is taken, at a small cost, and reads as the machine', async (t) => {
  // The first half as the receiver makes points queryable by itself (VictoriaMetrics turns the
  // points it took into searchable ones about every second or two); the second half asking it to
  // do so before every query (/internal/force_flush), which leaves the push's own delay.
  const delays = { receiver: [], push: [] };
  const seen = new Map();
  const cost0 = Object.fromEntries(MACHINES.map((m) => [m.name, prefixTicks(m.prefix)]));
  const started0 = Date.now();
  const tracing = traceProcStat();
  while (Date.now() - started0 < STEADY_SECONDS * 1000) {
    const flushing = Date.now() - started0 > (STEADY_SECONDS * 1000) / 2;
    if (flushing) await fetch(`${BASE}/internal/force_flush`);
    const asked = Date.now();
    for (const r of await query('tlast_over_time(norvane_push_samples_total[10s])')) {
      const taken = Number(r.value[1]) * 1000;
      const host = r.metric.host_id;
      if (seen.has(host) && seen.get(host) !== taken) delays[flushing ? 'push' : 'receiver'].push(asked - taken);
      seen.set(host, taken);
    }
    await sleep(100);
  }
  const trace = tracing.stop();
  const seconds = (Date.now() - started0) / 1000;
  const cost = {};
  for (const m of MACHINES) {
    const after = prefixTicks(m.prefix);
    const byName = {};
    for (const [key, value] of Object.entries(after)) {
      const name = key.slice(0, key.lastIndexOf(':'));
      byName[name] = (byName[name] || 0) + (value - (cost0[m.name][key] || 0)) / 100 / seconds;
    }
    cost[m.name] = byName;
  }
  for (const [what, list] of Object.entries(delays)) {
    t.diagnostic(`sample to queryable, ${what === 'push' ? 'the receiver flushing before each query' : 'as the receiver makes points searchable'}: ` +
      `${list.length} new samples, median ${percentile(list, 50)} ms, p99 ${percentile(list, 99)} ms, most ${Math.max(...list)} ms (polled every 100 ms)`);
    assert.ok(list.length >= MACHINES.length, `only ${list.length} new samples seen`);
  }
  for (const [name, c] of Object.entries(cost)) {
    const shares = Object.entries(c).sort(([, a], [, b]) => b - a).map(([n, v]) => `${n} ${(100 * v).toFixed(2)} %`);
    t.diagnostic(`machine ${name}, processor time of its prefix's processes: ${shares.join(', ')}`);
  }
  // Each machine's busy processor seconds between two of its samples, against /proc/stat between
  // the same instants, as the scrape fleet checks them.
  const rates = await busyRates(BASE, 'system_cpu_time_seconds_total{cpu_mode!="idle"}', trace, 'host_id');
  for (const [machine, r] of Object.entries(rates)) {
    t.diagnostic(`${machine}: pushed ${r.exported.toFixed(3)} busy processors, /proc/stat ${r.linux.toFixed(3)} over the same ${r.seconds.toFixed(1)} s`);
    assert.ok(Math.abs(r.exported - r.linux) <= Math.max(0.35, 0.1 * r.linux), `${machine}: pushed ${r.exported}, /proc/stat ${r.linux}`);
  }
  assert.deepStrictEqual(Object.keys(rates).sort(), MACHINES.map((m) => m.name));
  // Each machine: its logical processors, five modes each; its own interface and loopback; the
  // memory installed within a page of what Linux says.
  const modes = await query('count by (host_id) (system_cpu_time_seconds_total)');
  assert.deepStrictEqual(modes.map((r) => [r.metric.host_id, r.value[1]]).sort(), MACHINES.map((m) => [m.name, String(5 * os.cpus().length)]));
  const interfaces = await query('system_network_io_bytes_total{network_io_direction="receive"}');
  for (const m of MACHINES) {
    const own = interfaces.filter((r) => r.metric.host_id === m.name).map((r) => r.metric.network_interface_name).sort();
    assert.deepStrictEqual(own, [m.interface, 'lo'].sort(), m.name);
  }
  const memTotal = Number(/MemTotal:\s+(\d+)/.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) * 1024;
  for (const r of await query('system_memory_limit_bytes')) {
    assert.ok(Math.abs(Number(r.value[1]) - memTotal) <= 4096, `${r.metric.host_id}: ${r.value[1]} bytes, /proc/meminfo ${memTotal}`);
  }
});

test(`an outage of the receiver of ${OUTAGE_SECONDS} s loses no point of any machine`, async (t) => {
  const outageStart = Date.now();
  await stop(receiver, 'SIGTERM');
  await sleep(OUTAGE_SECONDS * 1000);
  const outageEnd = Date.now();
  receiver = startReceiver('receiver-after');
  await ready();
  // Every queue empty: a sample taken after the backlog went reports none waiting.
  await until('every machine\'s backlog delivered', 120, async () => {
    const r = await query(`norvane_push_queue_points == 0 and timestamp(norvane_push_queue_points) > ${(Date.now() - 5000) / 1000}`);
    return r.length === MACHINES.length ? r : undefined;
  });
  const backlog = await query(`max_over_time(norvane_push_queue_size_bytes[${Math.ceil((Date.now() - outageStart) / 1000) + 5}s])`);
  found.queueBytes = Object.fromEntries(backlog.map((r) => [r.metric.host_id, Number(r.value[1])]));
  t.diagnostic(`largest queue during the outage (bytes): ${JSON.stringify(found.queueBytes)}`);

  // The pushers stop on Ctrl+C (Wine gives node.exe a Linux SIGINT as that), sending what is
  // left, and say what they took and sent.
  const finals = {};
  for (const m of MACHINES) {
    const { child, exit } = pushers.get(m.name);
    child.kill('SIGINT');
    const ended = await Promise.race([exit, sleep(60000).then(() => ({ code: 'still running after 60 s' }))]);
    const out = log(`${m.name}.out`);
    assert.deepStrictEqual(ended, { code: 0, signal: null }, `${m.name}: ${out}\n${log(`${m.name}.err`)}`);
    const line = /stopped after (\d+) samples: (\d+) points sent, (\d+) not sent, (\d+) dropped/.exec(out);
    assert.ok(line, out);
    finals[m.name] = { samples: Number(line[1]), sent: Number(line[2]), left: Number(line[3]), dropped: Number(line[4]) };
    assert.match(log(`${m.name}.err`), /cannot push/, `${m.name} told of the outage`);
  }
  let lost = 0;
  for (const m of MACHINES) {
    const { samples: taken } = finals[m.name];
    // What the receiver took last becomes searchable after a flush, not always at the first one:
    // asked again until every sample is there or 30 s have passed (a sample lost never comes).
    const samples = await until(`the ${taken} samples of ${m.name} searchable`, 30, async () => {
      await fetch(`${BASE}/internal/force_flush`);
      const [series] = await exported(`norvane_push_samples_total{host_id="${m.name}"}`);
      return series && series.values.length >= taken ? series : undefined;
    }).catch(async () => (await exported(`norvane_push_samples_total{host_id="${m.name}"}`))[0]);
    // Sample n carries the count n: every count from 1 to the last, each once, is every sample.
    const missing = taken - new Set(samples.values).size;
    lost += missing;
    assert.deepStrictEqual(samples.values, Array.from({ length: taken }, (_, i) => i + 1), `${m.name}: the samples that arrived`);
    const during = samples.timestamps.filter((ts) => ts > outageStart && ts < outageEnd).length;
    const gaps = samples.timestamps.slice(1).map((ts, i) => ts - samples.timestamps[i]);
    t.diagnostic(`machine ${m.name}: ${taken} samples taken, ${samples.values.length} arrived, ${during} of them taken during the outage; longest gap ${Math.max(...gaps)} ms; ${finals[m.name].sent} points sent`);
    // It went on sampling through the outage (bounds that a loaded machine of 2 processors,
    // whose samples come late, still meets: the counts above are the exact check).
    assert.ok(during >= OUTAGE_SECONDS / 4, `${m.name}: ${during} samples from the outage`);
    assert.ok(Math.max(...gaps) < 15000, `${m.name}: a gap of ${Math.max(...gaps)} ms between samples`);
    assert.strictEqual(finals[m.name].dropped, 0);
    // Count per series over the whole run: every series of every sample has a point per sample.
    const window = `${Math.ceil((Date.now() - samples.timestamps[0]) / 1000) + 5}s`;
    for (const metric of ['system_cpu_time_seconds_total', 'system_memory_usage_bytes', 'system_network_io_bytes_total', 'system_filesystem_usage_bytes', 'process_cpu_time_seconds_total']) {
      const counts = await query(`count_over_time(${metric}{host_id="${m.name}"}[${window}])`);
      assert.ok(counts.length > 0, `${m.name}: no ${metric}`);
      const wrong = counts.filter((r) => Number(r.value[1]) !== taken);
      assert.deepStrictEqual(wrong.map((r) => [r.metric, r.value[1]]), [], `${m.name}: ${metric} series without a point per sample (${taken})`);
    }
  }
  t.diagnostic(`points lost over the outage: ${lost}`);
});

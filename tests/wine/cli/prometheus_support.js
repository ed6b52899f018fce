// Helpers of the checks that run a real Prometheus server (Debian's package) against exporters,
// with the Linux node: free loopback ports, children recorded for the driver to end on any path,
// bounded waits, the server itself with a scrape every second, and its query API.
'use strict';
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Writes the child's id to WORK/pids, which the driver ends on every path.
function started(work, child) {
  fs.appendFileSync(path.join(work, 'pids'), `${child.pid}\n`);
  return child;
}

// Polls `probe` every 250 ms until it gives a value other than undefined, for at most `seconds`.
async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`${what} within ${seconds} s${last ? `: ${last.message}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// An instant query, at `time` (seconds since 1970) or now, of the server on a loopback `port`
// (or at the address `port`, http://HOST:PORT, for a server in a namespace).
async function queryAt(port, promql, time) {
  const at = time === undefined ? '' : `&time=${time}`;
  const base = typeof port === 'string' ? port : `http://127.0.0.1:${port}`;
  const response = await fetch(`${base}/api/v1/query?query=${encodeURIComponent(promql)}${at}`);
  const body = await response.json();
  if (body.status !== 'success') throw new Error(`${promql}: ${JSON.stringify(body)}`);
  return body.data.result;
}

// Ends a child and waits for it, at most 10 s (then SIGKILL, and 5 s more).
async function stop(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());
  child.kill(signal);
  if ((await Promise.race([exited.then(() => true), wait(10000)])) !== true) {
    child.kill('SIGKILL');
    await Promise.race([exited, wait(5000)]);
  }
}

// Prometheus on a loopback port of its own, scraping every second. `jobs` maps a job name to its
// targets (static), or to { file } for targets read from a file_sd file (refreshed every second).
async function startPrometheus(work, jobs, { rules } = {}) {
  const port = await freePort();
  const lines = ['global:', '  scrape_interval: 1s', '  scrape_timeout: 1s', '  evaluation_interval: 1s'];
  if (rules) {
    fs.writeFileSync(path.join(work, 'rules.yml'), rules);
    lines.push('rule_files:', `  - ${path.join(work, 'rules.yml')}`);
  }
  lines.push('scrape_configs:');
  for (const [job, targets] of Object.entries(jobs)) {
    lines.push(`  - job_name: ${job}`);
    if (Array.isArray(targets)) {
      lines.push('    static_configs:', `      - targets: [${targets.map((t) => `'${t}'`).join(', ')}]`);
    } else {
      lines.push('    file_sd_configs:', `      - files: ['${targets.file}']`, '        refresh_interval: 1s');
    }
  }
  fs.writeFileSync(path.join(work, 'prometheus.yml'), `${lines.join('\n')}\n`);
  const child = started(
    work,
    spawn(
      'prometheus',
      [
        `--config.file=${path.join(work, 'prometheus.yml')}`,
        `--storage.tsdb.path=${path.join(work, 'data')}`,
        `--web.listen-address=127.0.0.1:${port}`,
      ],
      { stdio: ['ignore', fs.openSync(path.join(work, 'prometheus.out'), 'w'), fs.openSync(path.join(work, 'prometheus.log'), 'w')] },
    ),
  );
  await until('Prometheus is ready', 60, async () => {
    const response = await fetch(`http://127.0.0.1:${port}/-/ready`);
    return response.status === 200 ? true : undefined;
  });
  return { child, port, query: (promql) => queryAt(port, promql) };
}

// Busy seconds of all processors as Wine reads them from /proc/stat: every tick but the idle
// ones (Wine's kernel time takes I/O wait, interrupts, soft interrupts and steal time as well as
// system time, which on a loaded virtual machine is a tenth of the busy time or more); guest time
// is already counted in user and nice.
function procStatBusy() {
  const at = Date.now();
  const [, user, nice, system, , iowait, irq, softirq, steal] = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).map(Number);
  return { at, busy: (user + nice + system + iowait + irq + softirq + steal) / 100 };
}

// Reads /proc/stat every 100 ms until stop(), which gives the readings.
function traceProcStat() {
  const trace = [procStatBusy()];
  const timer = setInterval(() => trace.push(procStatBusy()), 100);
  return {
    stop() {
      clearInterval(timer);
      trace.push(procStatBusy());
      return trace;
    },
  };
}

// Busy seconds at `ms` (milliseconds since 1970) between the two readings around it.
function busyAt(trace, ms) {
  const i = trace.findIndex((r) => r.at >= ms);
  if (i <= 0) throw new Error(`no /proc/stat readings around ${ms}`);
  const [a, b] = [trace[i - 1], trace[i]];
  return a.busy + ((b.busy - a.busy) * (ms - a.at)) / Math.max(1, b.at - a.at);
}

// Busy processors (busy seconds per second) of each group of series (by the label `by`) that
// `selector` picks, between the first and the last scrape within the trace, and what /proc/stat
// gives between the same instants. A rate() over a range would cover a stretch that differs from
// any stretch measured here by up to a scrape interval, in which the load of a shared machine can
// move by several processors; scrape times and the trace make the two stretches the same.
async function busyRates(port, selector, trace, by) {
  const from = trace[0].at / 1000;
  const to = trace[trace.length - 1].at / 1000;
  const series = await queryAt(port, `${selector}[${Math.ceil(to - from) + 2}s]`, to);
  const groups = new Map();
  for (const s of series) {
    const key = s.metric[by];
    if (!groups.has(key)) groups.set(key, { count: 0, sums: new Map() });
    const g = groups.get(key);
    g.count += 1;
    for (const [ts, value] of s.values) {
      if (ts < from || ts > to) continue;
      const sum = g.sums.get(ts) || { n: 0, busy: 0 };
      sum.n += 1;
      sum.busy += Number(value);
      g.sums.set(ts, sum);
    }
  }
  const rates = {};
  for (const [key, g] of groups) {
    // Scrapes that gave every series of the group, in time order.
    const whole = [...g.sums].filter(([, s]) => s.n === g.count).sort(([a], [b]) => a - b);
    if (whole.length < 2) throw new Error(`${key}: fewer than two whole scrapes within the trace`);
    const [[t0, s0], [t1, s1]] = [whole[0], whole[whole.length - 1]];
    rates[key] = {
      seconds: t1 - t0,
      exported: (s1.busy - s0.busy) / (t1 - t0),
      linux: (busyAt(trace, t1 * 1000) - busyAt(trace, t0 * 1000)) / (t1 - t0),
    };
  }
  return rates;
}

module.exports = { freePort, started, until, queryAt, stop, startPrometheus, traceProcStat, busyRates };

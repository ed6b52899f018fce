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

// An instant query, at `time` (seconds since 1970) or now.
async function queryAt(port, promql, time) {
  const at = time === undefined ? '' : `&time=${time}`;
  const response = await fetch(`http://127.0.0.1:${port}/api/v1/query?query=${encodeURIComponent(promql)}${at}`);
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

module.exports = { freePort, started, until, queryAt, stop, startPrometheus };

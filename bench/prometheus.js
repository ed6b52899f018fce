// The exporter's own overhead, measured from outside as a Prometheus server meets it: `norvane
// serve` with every default collector in node.exe under Wine, in a throw-away prefix whose
// wineserver serves it alone, scraped over HTTP by this (Linux) node process.
//
//   npm run bench:prometheus [-- --scrapes 60 --interval 1000 --windows 4 --window 15000 --json --package DIR]
//
// 1. `--scrapes` scrapes at one every `--interval` ms: the time of each (request sent until the
//    whole body arrived; p50 and p99 after the first, which also reads the host and CPU records
//    once and waits out getCpuInfo's 200 ms window), and the processor time the exporter used per
//    scrape: node.exe and its wineserver, from /proc/PID/stat (on Windows there is no
//    wineserver; its share is shown apart).
// 2. `--windows` windows of `--window` ms with one scrape at the start of each: the processor
//    time over the windows as a share of one logical processor, which is what the exporter
//    costs at Prometheus's default scrape interval of 15 s.
//
// Goals: a scrape within 8 ms at the median and 20 ms at p99, and at one scrape every 15 s at
// most 2 % of one logical processor. Run with the Linux node after scripts/package.sh stage.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('node:util');
const { spawn, execFileSync } = require('node:child_process');
const { quantile } = require('./report');
// The same free loopback port the Prometheus checks take.
const { freePort } = require('../tests/wine/cli/prometheus_support.js');

const ROOT = path.join(__dirname, '..');
// The Wine and node.exe of the run (npm runs this through scripts/wine_env.sh).
const { WINE, WINESERVER, NODE_EXE, BASE_PREFIX, winePath } = require('../tests/wine/wine_env.js');
const NODE_DIR = path.join(path.dirname(NODE_EXE), '..');

// A scrape close to one monitor sample: within 8 ms at the median and 20 ms at p99.
const GOAL_P50_MS = 8;
const GOAL_P99_MS = 20;
const GOAL_SHARE = 0.02;
const TICKS = 100; // USER_HZ: /proc/PID/stat counts processor time in 1/100 s

const { values: opts } = parseArgs({
  options: {
    scrapes: { type: 'string', default: '60' },
    interval: { type: 'string', default: '1000' },
    windows: { type: 'string', default: '4' },
    window: { type: 'string', default: '15000' },
    json: { type: 'boolean', default: false },
    // Another build's package folder (a checkout of another commit, its binaries staged), whose
    // `norvane serve` is measured instead, for a comparison on the same machine.
    package: { type: 'string' },
  },
});
const CLI = winePath(path.join(opts.package ? path.resolve(opts.package) : path.join(ROOT, 'npm', 'norvane'), 'cli.js'));
const SCRAPES = Number(opts.scrapes);
const INTERVAL = Number(opts.interval);
const WINDOWS = Number(opts.windows);
const WINDOW = Number(opts.window);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const say = (text) => process.stderr.write(`bench: ${text}\n`);

// Processor seconds (user and system) a Linux process has used.
function cpuSeconds(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  // The fields after the command name, which is in parentheses and may hold spaces.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
}

// One scrape over a fresh connection, as Prometheus does after an idle connection was closed:
// milliseconds until the whole body arrived, and its size.
function scrape(port) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const request = http.get({ host: '127.0.0.1', port, path: '/metrics', agent: false }, (response) => {
      let bytes = 0;
      response.on('data', (chunk) => (bytes += chunk.length));
      response.on('end', () => {
        if (response.statusCode !== 200) reject(new Error(`status ${response.statusCode}`));
        else resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, bytes });
      });
    });
    request.on('error', reject);
    request.setTimeout(30000, () => request.destroy(new Error('no answer within 30 s')));
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-bench-prom-'));
const prefix = path.join(work, 'prefix');
const children = [];
const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' };

// Ends what the bench started and removes its folder: at the end, on an error, on Ctrl+C. The
// prefix's own processes (services.exe, explorer.exe, ...) are ended through its server while it
// still runs (`wineserver -k`): once the server is gone they would stay.
let server;
function cleanUp() {
  for (const child of children) {
    if (child !== server && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  if (fs.existsSync(prefix)) {
    try {
      execFileSync(WINESERVER, ['-k'], { env, stdio: 'ignore', timeout: 30000 });
      execFileSync(WINESERVER, ['-w'], { env, stdio: 'ignore', timeout: 30000 });
    } catch {
      // No server left to end, or one that would not end: killed below.
    }
  }
  if (server && server.exitCode === null && server.signalCode === null) server.kill('SIGKILL');
  children.length = 0;
  fs.rmSync(work, { recursive: true, force: true });
}

async function main() {
  try {
    // Hard links make the copy instant; the registry files are copied for real (Wine rewrites them).
    execFileSync('cp', ['-al', BASE_PREFIX, prefix]);
    for (const reg of fs.readdirSync(prefix).filter((f) => f.endsWith('.reg'))) {
      fs.rmSync(path.join(prefix, reg));
      fs.copyFileSync(path.join(BASE_PREFIX, reg), path.join(prefix, reg));
    }
    // The prefix's wineserver in the foreground, so that its process id is known.
    server = spawn(WINESERVER, ['-f', '-p'], { env, stdio: 'ignore' });
    children.push(server);
    const port = await freePort();
    const exporter = spawn(WINE, [NODE_EXE, CLI, 'serve', '--port', String(port)], {
      env,
      stdio: ['ignore', fs.openSync(path.join(work, 'serve.out'), 'w'), fs.openSync(path.join(work, 'serve.err'), 'w')],
    });
    children.push(exporter);
    const startBy = Date.now() + 120000;
    let first;
    for (;;) {
      try {
        first = await scrape(port);
        break;
      } catch (error) {
        if (Date.now() > startBy) throw new Error(`the exporter did not answer within 120 s: ${fs.readFileSync(path.join(work, 'serve.err'), 'utf8')}`);
        await sleep(250);
      }
    }
    // The prefix's services settle in the first seconds after start.
    await sleep(3000);
    const usage = () => ({ node: cpuSeconds(exporter.pid), wineserver: cpuSeconds(server.pid), at: performance.now() });
    const load = [os.loadavg()[0]];

    say(`${SCRAPES} scrapes, one every ${INTERVAL} ms`);
    const times = [];
    let bytes = 0;
    const before = usage();
    for (let i = 0; i < SCRAPES; i += 1) {
      const due = before.at + i * INTERVAL;
      await sleep(Math.max(0, due - performance.now()));
      const s = await scrape(port);
      times.push(s.ms);
      bytes = s.bytes;
    }
    await sleep(Math.max(0, before.at + SCRAPES * INTERVAL - performance.now()));
    const after = usage();
    load.push(os.loadavg()[0]);

    say(`${WINDOWS} windows of ${WINDOW} ms, one scrape at the start of each`);
    const windowStart = usage();
    for (let i = 0; i < WINDOWS; i += 1) {
      const due = windowStart.at + i * WINDOW;
      await sleep(Math.max(0, due - performance.now()));
      await scrape(port);
    }
    await sleep(Math.max(0, windowStart.at + WINDOWS * WINDOW - performance.now()));
    const windowEnd = usage();
    load.push(os.loadavg()[0]);

    const perScrape = (key) => ((after[key] - before[key]) / SCRAPES) * 1000;
    const share = (key) => (windowEnd[key] - windowStart[key]) / ((windowEnd.at - windowStart.at) / 1000);
    const result = {
      machine: {
        cpu: os.cpus()[0].model,
        logicalProcessors: os.cpus().length,
        loadAverage: load.map((l) => Number(l.toFixed(1))),
        nodeExe: JSON.parse(fs.readFileSync(path.join(NODE_DIR, 'package.json'), 'utf8')).version,
        wine: execFileSync(WINE, ['--version'], { encoding: 'utf8' }).trim(),
      },
      exposition: { bytes },
      firstScrapeMs: first.ms,
      scrapeMs: { p50: quantile(times, 0.5), p99: quantile(times, 0.99), max: Math.max(...times), count: times.length },
      cpuMsPerScrape: { node: perScrape('node'), wineserver: perScrape('wineserver') },
      shareAtWindow: { windowMs: WINDOW, node: share('node'), wineserver: share('wineserver') },
      goals: { scrapeP50Ms: GOAL_P50_MS, scrapeP99Ms: GOAL_P99_MS, share: GOAL_SHARE },
    };
    if (opts.json) {
      process.stdout.write(`${JSON.stringify(result, null, 2)}\n`);
    } else {
      const m = result.machine;
      const pct = (x) => `${(x * 100).toFixed(2)} %`;
      const ms = (x) => `${x.toFixed(1)} ms`;
      const lines = [
        `machine: ${m.cpu}, ${m.logicalProcessors} logical processors, load average ${m.loadAverage.join(' / ')}; node.exe ${m.nodeExe} under ${m.wine}`,
        `exposition: ${bytes} bytes; first scrape ${ms(first.ms)}`,
        `scrape (${times.length} at one every ${INTERVAL} ms): p50 ${ms(result.scrapeMs.p50)}, p99 ${ms(result.scrapeMs.p99)}, max ${ms(result.scrapeMs.max)}` +
          `  (goal p50 <= ${GOAL_P50_MS} ms: ${result.scrapeMs.p50 <= GOAL_P50_MS ? 'met' : 'missed'}; ` +
          `p99 <= ${GOAL_P99_MS} ms: ${result.scrapeMs.p99 <= GOAL_P99_MS ? 'met' : 'missed'})`,
        `processor time per scrape: node.exe ${ms(result.cpuMsPerScrape.node)}, its wineserver ${ms(result.cpuMsPerScrape.wineserver)}`,
        `one scrape every ${WINDOW / 1000} s: node.exe ${pct(result.shareAtWindow.node)} of one logical processor, its wineserver ${pct(result.shareAtWindow.wineserver)}, ` +
          `together ${pct(result.shareAtWindow.node + result.shareAtWindow.wineserver)}` +
          `  (goal <= ${pct(GOAL_SHARE)}: ${result.shareAtWindow.node + result.shareAtWindow.wineserver <= GOAL_SHARE ? 'met' : 'missed'})`,
      ];
      process.stdout.write(`${lines.join('\n')}\n`);
    }
  } finally {
    cleanUp();
  }
}

for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143]]) {
  process.on(signal, () => {
    cleanUp();
    process.exit(code);
  });
}
main().catch((error) => {
  process.stderr.write(`bench: ${error.stack || error}\n`);
  process.exitCode = 1;
});

#!/usr/bin/env node
// The `norvane` command: a report of this machine for people, the records as JSON for scripts,
// and `norvane serve`, a Prometheus exporter. Run `norvane --help` for the usage.
//
// Arguments are parsed by util.parseArgs (Node 18.3 and later; its `tokens`, used to give
// --watch an optional value, since 18.7). Text is styled by util.styleText where it exists
// (Node 20.12 and 21.7 onwards); on older versions a few ANSI sequences of our own do the same.
// Either way colour is used only on a terminal and never when NO_COLOR is set.
'use strict';
const util = require('node:util');
const http = require('node:http');
const { setTimeout: sleep } = require('node:timers/promises');
const { FUNCTION_NAMES } = require('./binary.js');
const { bytesFromKiB, bytesFromMB, bytesFromGiB, hertzFromGHz } = require('./units.js');

const USAGE = `Usage: norvane [--json] [--watch [SECONDS] [--count N]] [--only LIST] [--pid PID]
       norvane serve [--port PORT] [--host HOST]

Prints this machine's host, CPU, memory, disks, network, GPU and process figures.

  --json             the records as one JSON document, exactly as the functions give them
  --watch [SECONDS]  redraw every SECONDS (default 2) until interrupted
  --count N          with --watch: stop after N refreshes
  --only LIST        only these groups, comma-separated: host,cpu,memory,disk,network,gpu,process
  --pid PID          the process that getProcessInfo describes (default: this one)
  -h, --help         this help
  -v, --version      the version

  serve              serve Prometheus metrics at http://HOST:PORT/metrics until SIGINT or SIGTERM
    --port PORT      default 9182
    --host HOST      default 127.0.0.1 (this machine only)
`;

// The report's groups, in the order printed, and the functions each needs.
const GROUPS = {
  host: ['getHostInfo'],
  cpu: ['getCpuInfo'],
  memory: ['getMemoryInfo'],
  disk: ['getDiskInfo'],
  network: ['getNetworkInfo', 'getCurrentNetwork'],
  gpu: ['getGpuInfo'],
  process: ['getCurrentProcessInfo', 'getProcessInfo'],
};

// A bad command line: its message goes out on one line, followed by the usage, exit code 2.
class UsageError extends Error {}

// A failure the user can act on, told in one line without a stack trace: exit code 1.
class CommandError extends Error {}

// --- styling --------------------------------------------------------------------------------

const ANSI = { bold: [1, 22], dim: [2, 22], red: [31, 39], green: [32, 39], yellow: [33, 39], cyan: [36, 39] };

function makeStyle(stream, env) {
  const colour = Boolean(stream && stream.isTTY) && !env.NO_COLOR;
  if (!colour) return (format, text) => text;
  if (typeof util.styleText === 'function') {
    // We have already decided; newer Node versions would look at process.stdout and NO_COLOR again.
    return (format, text) => util.styleText(format, text, { validateStream: false });
  }
  return (format, text) => `\u001b[${ANSI[format][0]}m${text}\u001b[${ANSI[format][1]}m`;
}

// --- arguments ------------------------------------------------------------------------------

function parse(options, args, allowPositionals) {
  const tooOld = () => new CommandError(`the norvane command needs Node.js 18.7 or later (this is ${process.version})`);
  if (typeof util.parseArgs !== 'function') throw tooOld();
  try {
    const parsed = util.parseArgs({ args, options, strict: true, allowPositionals, tokens: true });
    if (!Array.isArray(parsed.tokens)) throw tooOld();
    return parsed;
  } catch (error) {
    if (error && typeof error.code === 'string' && error.code.startsWith('ERR_PARSE_ARGS')) {
      // Node's message goes on to explain `--`; the first sentence is the one-line error.
      throw new UsageError(String(error.message).split('. To specify')[0]);
    }
    throw error;
  }
}

function positiveNumber(flag, text, integer) {
  const value = Number(text);
  const ok = /^\d+(\.\d+)?$/.test(text) && value > 0 && (!integer || Number.isInteger(value));
  if (!ok) throw new UsageError(`${flag} needs a positive ${integer ? 'whole number' : 'number'}, not '${text}'`);
  return value;
}

const MAX_INTERVAL = Math.floor((2 ** 31 - 1) / 1000);

function parseReportArgs(argv) {
  // --watch takes an optional value, which parseArgs has no notion of: it is parsed as a flag,
  // and a number standing right after it (or given as --watch=N) is its value.
  const args = argv.flatMap((a) => (a.startsWith('--watch=') ? ['--watch', a.slice('--watch='.length)] : [a]));
  const { values, tokens } = parse(
    {
      json: { type: 'boolean' },
      watch: { type: 'boolean' },
      count: { type: 'string' },
      only: { type: 'string' },
      pid: { type: 'string' },
      help: { type: 'boolean', short: 'h' },
      version: { type: 'boolean', short: 'v' },
    },
    args,
    true,
  );
  let interval;
  for (const token of tokens) {
    if (token.kind !== 'positional') continue;
    const before = tokens.find((t) => t.index === token.index - 1);
    if (before && before.kind === 'option' && before.name === 'watch' && interval === undefined) {
      interval = positiveNumber('--watch', token.value, false);
      // A timer waits at most 2^31 - 1 ms; asked for longer, Node warns and fires after 1 ms.
      if (interval > MAX_INTERVAL) {
        throw new UsageError(`--watch takes at most ${MAX_INTERVAL} seconds, not '${token.value}'`);
      }
    } else {
      throw new UsageError(`unexpected argument '${token.value}'`);
    }
  }
  const options = { json: Boolean(values.json), help: values.help, version: values.version };
  if (values.watch) options.interval = interval === undefined ? 2 : interval;
  if (values.count !== undefined) {
    if (!values.watch) throw new UsageError('--count needs --watch');
    options.count = positiveNumber('--count', values.count, true);
  }
  options.groups = Object.keys(GROUPS);
  if (values.only !== undefined) {
    const wanted = values.only.split(',').map((g) => g.trim());
    const unknown = wanted.filter((g) => !Object.hasOwn(GROUPS, g));
    if (unknown.length > 0 || wanted.length === 0) {
      throw new UsageError(`--only takes ${Object.keys(GROUPS).join(',')}; not '${unknown.join(',') || values.only}'`);
    }
    options.groups = options.groups.filter((g) => wanted.includes(g));
  }
  options.pid = values.pid === undefined ? process.pid : positiveNumber('--pid', values.pid, true);
  if (options.pid > 0xffffffff) throw new UsageError(`--pid is a process id, not '${values.pid}'`);
  return options;
}

function parseServeArgs(argv) {
  const { values } = parse(
    { port: { type: 'string' }, host: { type: 'string' }, help: { type: 'boolean', short: 'h' } },
    argv,
    false,
  );
  const port = values.port === undefined ? 9182 : Number(values.port);
  if (values.port !== undefined && !(/^\d+$/.test(values.port) && port <= 65535)) {
    throw new UsageError(`--port needs a port number from 0 to 65535, not '${values.port}'`);
  }
  const host = values.host === undefined ? '127.0.0.1' : values.host;
  if (host === '') throw new UsageError('--host needs an address');
  return { port, host, help: values.help };
}

// --- collection -----------------------------------------------------------------------------

function loadPromiseApi() {
  try {
    return require('./promises.js');
  } catch (error) {
    // The entry's own errors (unsupported platform, missing binary) say what to do.
    throw new CommandError(error && error.message ? error.message : String(error));
  }
}

// One pass of the functions the groups need, side by side, in the functions' own order.
async function collect(api, groups, pid) {
  const wanted = new Set(groups.flatMap((g) => GROUPS[g]));
  const names = FUNCTION_NAMES.filter((n) => wanted.has(n));
  const values = await Promise.all(
    names.map((name) =>
      (name === 'getProcessInfo' ? api.getProcessInfo(pid) : api[name]()).catch((error) => {
        throw new CommandError(`${name} failed: ${error && error.message}`);
      }),
    ),
  );
  const records = {};
  names.forEach((name, i) => {
    records[name] = values[i];
  });
  return records;
}

// --- the report -----------------------------------------------------------------------------

const BYTE_UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'];

function humanBytes(bytes) {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const decimals = unit === 0 || Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2;
  return `${Number(value.toFixed(decimals))} ${BYTE_UNITS[unit]}`;
}

function humanDuration(seconds) {
  const parts = [];
  let rest = Math.max(0, Math.floor(seconds));
  for (const [unit, size] of [
    ['d', 86400],
    ['h', 3600],
    ['min', 60],
  ]) {
    if (rest >= size || parts.length > 0) {
      parts.push(`${Math.floor(rest / size)} ${unit}`);
      rest %= size;
    }
  }
  parts.push(`${rest} s`);
  // Three figures are enough to read: "3 d 4 h 5 min", "5 min 12 s".
  return parts.slice(0, 3).join(' ');
}

function isoSeconds(date) {
  return `${date.toISOString().slice(0, 19).replace('T', ' ')} UTC`;
}

function percentText(percent) {
  return `${Number.isInteger(percent) ? percent : Number(percent.toFixed(1))} %`;
}

const BAR_WIDTH = 20;

function bar(style, percent) {
  const filled = Math.max(0, Math.min(BAR_WIDTH, Math.round((percent / 100) * BAR_WIDTH)));
  const colour = percent >= 90 ? 'red' : percent >= 70 ? 'yellow' : 'green';
  const drawn = style(colour, '#'.repeat(filled)) + '.'.repeat(BAR_WIDTH - filled);
  return `[${drawn}] ${percentText(percent).padStart(7)}`;
}

// Each group gives rows of [label, text]; an empty label continues the row above.
const SECTIONS = {
  host: {
    title: 'Host',
    rows: (r) => {
      const h = r.getHostInfo;
      return [
        ['name', h.hostName],
        ['system', `${h.osName} ${h.osVersion} · ${h.osType} · ${h.arch}`],
        ['booted', isoSeconds(h.bootTime)],
        ['uptime', `${humanDuration(h.uptime)} (${h.uptime} s)`],
      ];
    },
  },
  cpu: {
    title: 'CPU',
    rows: (r, style) => {
      const c = r.getCpuInfo;
      return [
        ['model', c.modelName],
        ['cores', `${c.physicalCores} physical · ${c.logicalCores} logical`],
        ['clock', c.frequency > 0 ? `${hertzFromGHz(c.frequency) / 1e9} GHz` : 'unknown'],
        ['load', `${bar(style, c.usage)} over 200 ms`],
      ];
    },
  },
  memory: {
    title: 'Memory',
    rows: (r, style) => {
      const m = r.getMemoryInfo;
      const rows = [
        ['used', `${humanBytes(bytesFromMB(m.used))} of ${humanBytes(bytesFromMB(m.total))} · ${humanBytes(bytesFromMB(m.free))} free`],
        ['usage', bar(style, m.usage)],
      ];
      if (m.swapTotal === undefined) {
        rows.push(['swap', 'none']);
      } else {
        rows.push(
          ['swap', `${humanBytes(bytesFromMB(m.swapUsed))} of ${humanBytes(bytesFromMB(m.swapTotal))} · ${humanBytes(bytesFromMB(m.swapFree))} free`],
          ['swap usage', bar(style, m.swapUsage)],
        );
      }
      return rows;
    },
  },
  disk: {
    title: 'Disks',
    rows: (r, style) => {
      const d = r.getDiskInfo;
      const space = (used, total, free) =>
        `${humanBytes(bytesFromGiB(used))} of ${humanBytes(bytesFromGiB(total))} · ${humanBytes(bytesFromGiB(free))} free`;
      const rows = d.disks.map((v) => [
        v.mount,
        `${bar(style, v.usage)}  ${space(v.usedSpace, v.totalSpace, v.freeSpace)}${v.name ? ` · "${v.name}"` : ''}`,
      ]);
      if (rows.length === 0) rows.push(['volumes', 'none found']);
      rows.push(
        ['all', `${bar(style, d.totalUsage)}  ${space(d.totalUsedSpace, d.totalSpace, d.totalFreeSpace)}`],
        ['transfer', `${humanBytes(bytesFromKiB(d.readSpeed))} read · ${humanBytes(bytesFromKiB(d.writeSpeed))} written between two immediate samples`],
      );
      return rows;
    },
  },
  network: {
    title: 'Network',
    rows: (r) => {
      // `upload` is what the interface received and `download` what it sent.
      const traffic = (n) => `${humanBytes(bytesFromKiB(n.upload))} received · ${humanBytes(bytesFromKiB(n.download))} sent`;
      const current = r.getCurrentNetwork;
      const rows = [
        ['in use', current.name === 'unknown' ? 'none carried traffic in 100 ms' : `${current.name} · ${traffic(current)} in 100 ms`],
      ];
      for (const n of r.getNetworkInfo) {
        const addresses = n.ipInfo.map((ip) => `${ip.ipAddress}/${ip.netmask}`).join(', ') || 'no address';
        rows.push([n.name, `${addresses} · MAC ${n.macAddr}`], ['', `${traffic(n)} since the counters started`]);
      }
      if (r.getNetworkInfo.length === 0) rows.push(['interfaces', 'none connected']);
      return rows;
    },
  },
  gpu: {
    title: 'GPU',
    rows: (r, style) => {
      const g = r.getGpuInfo;
      if (g === null) return [['adapter', 'none found']];
      return [
        ['model', g.model],
        ['memory', `${humanBytes(bytesFromMB(g.memoryUsed))} of ${humanBytes(bytesFromMB(g.memoryTotal))} · ${humanBytes(bytesFromMB(g.memoryFree))} free`],
        ['usage', bar(style, g.usage)],
      ];
    },
  },
  process: {
    title: 'Process',
    rows: (r, style) => {
      const rows = [];
      const describe = (label, p) => {
        if (p.cpuUsage === undefined) {
          rows.push([label, `pid ${p.pid} · no such process`]);
          return;
        }
        rows.push(
          [label, `${p.name} · pid ${p.pid} · started ${isoSeconds(new Date(p.startTime * 1000))} · running ${humanDuration(p.runTime)}`],
          ['', `CPU ${bar(style, p.cpuUsage)} of one logical processor over 200 ms`],
          ['', `memory ${humanBytes(bytesFromMB(p.usedMemory))} · ${percentText(p.memoryUsage)} of physical memory`],
        );
      };
      describe('this process', r.getCurrentProcessInfo);
      describe('by id', r.getProcessInfo);
      return rows;
    },
  },
};

function renderReport(records, groups, style, heading) {
  const sections = groups.map((g) => ({ title: SECTIONS[g].title, rows: SECTIONS[g].rows(records, style) }));
  const width = Math.max(12, ...sections.flatMap((s) => s.rows.map(([label]) => label.length + 2)));
  const lines = [style('bold', heading)];
  for (const section of sections) {
    lines.push('', style('cyan', section.title));
    for (const [label, text] of section.rows) {
      lines.push(`  ${style('dim', label.padEnd(width))}${text}`);
    }
  }
  return lines;
}

function version() {
  return require('./package.json').version;
}

async function report(options, io, style) {
  const api = loadPromiseApi();
  const watching = options.interval !== undefined;
  const tty = Boolean(io.stdout.isTTY);
  for (let drawn = 0; ; ) {
    const started = Date.now();
    const records = await collect(api, options.groups, options.pid);
    if (options.json) {
      // JSON.stringify writes the Dates as ISO text; under --watch one document per line.
      io.stdout.write(`${watching ? JSON.stringify(records) : JSON.stringify(records, null, 2)}\n`);
    } else {
      let heading = `norvane ${version()} · ${isoSeconds(new Date())}`;
      if (watching) heading += ` · every ${options.interval} s${tty ? ' · Ctrl+C stops' : ''}`;
      const lines = renderReport(records, options.groups, style, heading);
      if (watching && tty) {
        // In place: home, each line cleared to its end, and what an older, longer report left
        // below cleared too.
        io.stdout.write(`${drawn === 0 ? '\u001b[2J' : ''}\u001b[H${lines.join('\u001b[K\n')}\u001b[K\n\u001b[J`);
      } else {
        io.stdout.write(`${drawn > 0 ? '\n' : ''}${lines.join('\n')}\n`);
      }
    }
    drawn += 1;
    if (!watching || (options.count !== undefined && drawn >= options.count)) return 0;
    await sleep(Math.max(0, options.interval * 1000 - (Date.now() - started)));
  }
}

// --- the exporter ---------------------------------------------------------------------------

const INDEX_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>norvane exporter</title></head>
<body><h1>norvane exporter</h1><p>This machine's figures for Prometheus: <a href="/metrics">/metrics</a></p></body></html>
`;

function loadMetrics() {
  const api = loadPromiseApi(); // the platform check first: its message is the more useful one
  let promClient;
  try {
    promClient = require('prom-client');
  } catch (error) {
    if (error && error.code === 'MODULE_NOT_FOUND') {
      throw new CommandError('norvane serve needs prom-client: install it with `npm install prom-client`');
    }
    throw error;
  }
  const { registerMetrics } = require('./prometheus.js');
  const registry = new promClient.Registry();
  registerMetrics(registry);
  return { api, registry };
}

function handle(registry, request, response) {
  // The path as sent, without its query. Not through new URL(): a request for "//" would make it
  // throw, and the exporter would go down with it.
  const pathname = String(request.url).split('?')[0];
  const send = (status, type, body, headers = {}) => {
    response.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body), ...headers });
    response.end(request.method === 'HEAD' ? undefined : body);
  };
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    send(405, 'text/plain; charset=utf-8', 'Method not allowed\n', { Allow: 'GET, HEAD' });
  } else if (pathname === '/metrics') {
    registry.metrics().then(
      (text) => send(200, registry.contentType, text),
      (error) => send(500, 'text/plain; charset=utf-8', `Collection failed: ${error && error.message}\n`),
    );
  } else if (pathname === '/') {
    send(200, 'text/html; charset=utf-8', INDEX_PAGE);
  } else {
    send(404, 'text/plain; charset=utf-8', 'Not found: the metrics are at /metrics\n');
  }
}

async function serve(options, io) {
  const { registry } = loadMetrics();
  const server = http.createServer((request, response) => handle(registry, request, response));
  await new Promise((resolve, reject) => {
    server.once('error', (error) =>
      reject(new CommandError(`cannot listen on ${options.host}:${options.port}: ${error.code || error.message}`)),
    );
    server.listen(options.port, options.host, resolve);
  });
  const { address, port } = server.address();
  const shown = address.includes(':') ? `[${address}]` : address;
  io.stdout.write(`norvane: serving metrics on http://${shown}:${port}/metrics\n`);
  await new Promise((resolve) => {
    const stop = (signal) => {
      process.removeListener('SIGINT', stop);
      process.removeListener('SIGTERM', stop);
      io.stdout.write(`norvane: ${signal}, stopping\n`);
      // Requests in flight are answered; idle keep-alive connections are closed at once.
      server.close(resolve);
      if (typeof server.closeIdleConnections === 'function') server.closeIdleConnections();
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  });
  return 0;
}

// --- entry ----------------------------------------------------------------------------------

// Runs the command for the given arguments and resolves with its exit code; everything it prints
// goes to io.stdout and io.stderr.
async function main(argv, io = { stdout: process.stdout, stderr: process.stderr, env: process.env }) {
  const serving = argv[0] === 'serve';
  try {
    const options = serving ? parseServeArgs(argv.slice(1)) : parseReportArgs(argv);
    if (options.help) {
      io.stdout.write(USAGE);
      return 0;
    }
    if (options.version) {
      io.stdout.write(`${version()}\n`);
      return 0;
    }
    return serving ? await serve(options, io) : await report(options, io, makeStyle(io.stdout, io.env));
  } catch (error) {
    if (error instanceof UsageError) {
      io.stderr.write(`norvane: ${error.message}\n\n${USAGE}`);
      return 2;
    }
    io.stderr.write(`norvane: ${error instanceof CommandError ? error.message : String(error && error.message)}\n`);
    return 1;
  }
}

if (require.main === module) {
  // A reader that goes away (`norvane --watch | head`) ends the command quietly, as it ends the
  // other commands of a pipeline; any other failure to write is told in one line. Without this
  // handler the stream's error is thrown with its stack trace.
  process.stdout.on('error', (error) => {
    if (error.code !== 'EPIPE') process.stderr.write(`norvane: cannot write the output: ${error.message}\n`);
    process.exit(error.code === 'EPIPE' ? 0 : 1);
  });
  main(process.argv.slice(2)).then((code) => {
    process.exitCode = code;
  });
}

module.exports = { main, humanBytes, humanDuration };

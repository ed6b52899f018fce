#!/usr/bin/env node
// The `norvane` command: a report of this machine for people, the records as JSON for scripts,
// `norvane top`, the machine on the whole terminal, `norvane serve`, a Prometheus exporter, and
// `norvane push`, which pushes the same metrics over OTLP to a receiver.
// Run `norvane --help` for the usage.
//
// The command line is read in cli_args.js, the report drawn by report.js, top run by top.js, the
// exporter served by serve.js; the report and the exporter collect through the Promise API, which
// main() takes as io.api, and top reads a monitor made by io.createMonitor.
'use strict';
const { setTimeout: sleep } = require('node:timers/promises');
const { EXTENSION_PATH, FUNCTION_NAMES, loadBinary } = require('./binary.js');
const { USAGE, GROUPS, UsageError, CommandError, parseReportArgs, parseTopArgs, parseServeArgs, parsePushArgs } = require('./cli_args.js');
const { renderReport } = require('./report.js');
const { makeStyle, isoSeconds } = require('./format.js');
const { MEASURED_GROUPS, WINDOWED, partsOfGroups, watchedRecords, spanText } = require('./watch_records.js');

// What the command loads only when it needs it; the entry's own errors (unsupported platform,
// missing binary) say what to do.
function loaded(load) {
  try {
    return load();
  } catch (error) {
    throw new CommandError(error && error.message ? error.message : String(error));
  }
}

const loadPromiseApi = () => loaded(() => require('./promises.js'));
const loadMonitor = () => loaded(() => require('./monitor.js')).createMonitor;
// The extension's records of the windowed functions under --watch (watch_records.js).
const loadWatch = () => loaded(() => loadBinary(EXTENSION_PATH)).watch;

function version() {
  return require('./package.json').version;
}

// Calls `names` through the Promise API side by side; resolves with their records by name.
async function call(api, names, pid) {
  const values = await Promise.all(
    names.map((name) =>
      Promise.resolve()
        .then(() => (name === 'getProcessInfo' ? api.getProcessInfo(pid) : api[name]()))
        .catch((error) => {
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

// The functions the groups need, in the functions' own order.
function namesOf(groups) {
  const wanted = new Set(groups.flatMap((g) => GROUPS[g]));
  return FUNCTION_NAMES.filter((n) => wanted.has(n));
}

// One pass of the functions the groups need.
async function collect(api, groups, pid) {
  return { records: await call(api, namesOf(groups), pid) };
}

// The first refresh measures at least as long as the functions' own window.
const FIRST_SPAN_MS = 200;

// Refreshes of --watch whose measured figures come from a monitor, so that each describes the
// whole interval since the previous refresh (watch_records.js). The sample is taken as the
// refresh starts, so that refreshes an interval apart measure intervals of that length; the
// functions with a window are not called (getCpuInfo once, for what does not change), the others
// are, each refresh, beside the sample.
function watchedCollector(api, monitor, groups, pid) {
  const names = namesOf(groups);
  const watch = loadWatch();
  let cpu;
  return async () => {
    const now = new Date();
    const sampled = Promise.resolve()
      .then(() => monitor.sample())
      .catch((error) => {
        throw new CommandError(`the monitor failed: ${error && error.message}`);
      });
    const calling = call(api, names.filter((n) => !WINDOWED.has(n) || (n === 'getCpuInfo' && cpu === undefined)), pid);
    const [sample, called] = await Promise.all([sampled, calling]);
    if (called.getCpuInfo) cpu = called.getCpuInfo;
    return { records: watchedRecords(names, called, sample, { pid, cpu, now }, watch), interval: sample.interval };
  };
}

// A process that could not be found has the name "Unknown" and no figures of its own.
function missingProcess(options, records) {
  const p = records.getProcessInfo;
  return options.pidGiven && p !== undefined && p.cpuUsage === undefined && p.memoryUsage === undefined;
}

async function report(options, io, api) {
  const watching = options.interval !== undefined;
  if (!watching || !options.groups.some((g) => MEASURED_GROUPS.includes(g))) {
    return draw(options, io, () => collect(api, options.groups, options.pid));
  }
  // norvane/monitor is loaded only here: the other reports do not need it.
  const monitor = (io.createMonitor || loadMonitor())({ parts: partsOfGroups(options.groups) });
  try {
    await sleep(FIRST_SPAN_MS);
    return await draw(options, io, watchedCollector(api, monitor, options.groups, options.pid));
  } finally {
    monitor.close();
  }
}

// Draws the report of each refresh of `refresh` (a report without --watch has one). A refresh
// measured by the monitor says the seconds it covers (`interval`).
async function draw(options, io, refresh) {
  const style = makeStyle(io.stdout, io.env);
  const watching = options.interval !== undefined;
  const tty = Boolean(io.stdout.isTTY);
  for (let drawn = 0; ; ) {
    const started = Date.now();
    const { records, interval } = await refresh();
    if (options.json) {
      // JSON.stringify writes the Dates as ISO text. Under --watch one document a line, which says
      // when it was taken (and over how many seconds it was measured) beside the records.
      const line = { time: new Date(started), ...(interval !== undefined && { interval }), ...records };
      io.stdout.write(watching ? `${JSON.stringify(line)}\n` : `${JSON.stringify(records, null, 2)}\n`);
    } else {
      let heading = `norvane ${version()} · ${isoSeconds(new Date(started))}`;
      if (watching) heading += ` · every ${options.interval} s${tty ? ' · Ctrl+C stops' : ''}`;
      const span = interval === undefined ? undefined : spanText(interval);
      const lines = renderReport(records, options.groups, style, heading, span);
      if (watching && tty) {
        // In place: home, each line cleared to its end, and what an older, longer report left
        // below cleared too.
        io.stdout.write(`${drawn === 0 ? '\u001b[2J' : ''}\u001b[H${lines.join('\u001b[K\n')}\u001b[K\n\u001b[J`);
      } else {
        io.stdout.write(`${drawn > 0 ? '\n' : ''}${lines.join('\n')}\n`);
      }
    }
    drawn += 1;
    const last = !watching || (options.count !== undefined && drawn >= options.count);
    if (last) {
      // As `ps -p`: asked about a process that does not exist, the command fails.
      if (!missingProcess(options, records)) return 0;
      io.stderr.write(`norvane: no process has the id ${options.pid}\n`);
      return 1;
    }
    await sleep(Math.max(0, options.interval * 1000 - (Date.now() - started)));
  }
}

// The entry's messages begin with the package's name already.
function oneLine(message) {
  return /^norvane\b/.test(message) ? message : `norvane: ${message}`;
}

const COMMANDS = {
  serve: parseServeArgs,
  top: parseTopArgs,
  push: parsePushArgs,
};

// Runs the command for the given arguments and resolves with its exit code. Everything it prints
// goes to io.stdout and io.stderr (keys come from io.stdin); io.env is the environment it reads
// (NO_COLOR), io.api the Promise API it collects through (by default norvane/promises) and
// io.createMonitor what makes the monitor of `top` (by default norvane/monitor's).
async function main(argv, io = {}) {
  const streams = { stdin: process.stdin, stdout: process.stdout, stderr: process.stderr, env: process.env, ...io };
  const command = Object.hasOwn(COMMANDS, argv[0]) ? argv[0] : 'report';
  try {
    const options = command === 'report' ? parseReportArgs(argv) : COMMANDS[command](argv.slice(1));
    if (options.help) {
      streams.stdout.write(USAGE);
      return 0;
    }
    if (options.version) {
      streams.stdout.write(`${version()}\n`);
      return 0;
    }
    if (command === 'top') {
      // norvane/monitor is loaded only when a monitor is made: top without a terminal refuses first.
      const createMonitor = streams.createMonitor || ((...args) => loadMonitor()(...args));
      return await require('./top.js').top(options, streams, createMonitor);
    }
    const api = streams.api || loadPromiseApi();
    if (command === 'serve') return await require('./serve.js').serve(options, streams, api);
    if (command === 'push') return await require('./push_command.js').pushCommand(options, streams, api);
    return await report(options, streams, api);
  } catch (error) {
    if (error instanceof UsageError) {
      streams.stderr.write(`norvane: ${error.message}\n\n${USAGE}`);
      return 2;
    }
    streams.stderr.write(`${oneLine(error instanceof CommandError ? error.message : String(error && error.message))}\n`);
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

module.exports = { main };

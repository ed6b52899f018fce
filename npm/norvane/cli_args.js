// The norvane command line: the usage, the report's groups, and the parsing of both commands'
// flags into options, with a one-line message for whatever is wrong.
//
// Arguments are parsed by util.parseArgs (Node 18.3 and later; its `tokens`, used to give
// --watch an optional value, since 18.7).
'use strict';
const util = require('node:util');

const USAGE = `Usage: norvane [--json] [--watch [SECONDS] [--count N]] [--only LIST] [--pid PID]
       norvane top [--interval SECONDS] [--once | --json]
       norvane serve [--port PORT] [--host HOST] [--allow-host NAMES] [--collectors LIST] [--top N]
                     [--no-history]
                     [--services]
       norvane push URL [--interval SECONDS] [--id ID] [--grace SECONDS] [--queue-file FILE]

Prints this machine's host, CPU, memory, disks, network, GPU and process figures.

  --json             the records as one JSON document, exactly as the functions give them;
                     with --watch one line a refresh: {"time": ISO time, "interval": seconds
                     measured, ...the records}
  --watch [SECONDS]  redraw every SECONDS (default 2, at least 0.1) until interrupted; loads,
                     traffic and transfer cover the whole time since the previous refresh
  --count N          with --watch: stop after N refreshes
  --only LIST        only these groups, comma-separated: host,cpu,memory,disk,network,gpu,process
  --pid PID          the process that getProcessInfo describes (default: this one); exit
                     code 1 when there is no such process
  -h, --help         this help
  -v, --version      the version

  top                the machine on the whole terminal, refreshed every second; keys: q quit,
                     arrows PgUp PgDn select a process, Enter its detail (Esc or q back),
                     k then y end it, c m p n sort by CPU, memory, pid, name, < > sort by
                     any column, i reverse, t tree, u name/command line/user, / filter
    --interval SECONDS  refresh every SECONDS (default 1, at least 0.1)
    --once           one plain sample (also where there is no terminal)
    --json           one sample as JSON, as norvane/monitor gives it

  serve              serve Prometheus metrics at http://HOST:PORT/metrics and a live page at
                     http://HOST:PORT/ until SIGINT or SIGTERM
    --port PORT      default 19182
    --host HOST      default 127.0.0.1 (this machine only)
    --allow-host NAMES
                     the names, comma-separated, that a request may call this machine beside
                     localhost, 127.0.0.1 and [::1]; * for any. Default: none on loopback, any
                     beyond (README: a web page can reach a server that answers any name)
    --collectors LIST
                     only these collectors, comma-separated:
                     host,cpu,memory,volume,disk,network,gpu,gpu_processes,
                     temperature,power,process,connections, and services (each
                     service's state: only when named here)
    --top N          per-process series for the N busiest processes (1 to 1000)
    --no-history     the live page samples only while a page is open, and its charts start
                     empty (by default serve samples every second from its start and keeps
                     the last 10 minutes for the charts)
    --services       each Win32 service's state (the services collector)

  push URL           push metrics over OTLP/HTTP (protobuf) to URL, such as
                     http://HOST:8428/opentelemetry/v1/metrics, until SIGINT or SIGTERM;
                     points the receiver did not take wait in a queue and go oldest first
    --interval SECONDS  sample every SECONDS (default 10, at least 0.1)
    --id ID          the host.id resource attribute: this machine's name in the fleet
    --grace SECONDS  at the end, try this long to send what waits (default 5)
    --queue-file FILE
                     keep what waits in FILE (every 10 s and at the end), sent first at
                     the next start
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

const DEFAULT_INTERVAL = 2;
// Seconds between refreshes, of --watch and of top. Shorter than 0.1 s the refreshes would be
// about the drawing and not the machine; a timer waits at most 2^31 - 1 ms (asked for longer,
// Node warns and fires after 1 ms).
const MIN_INTERVAL = 0.1;
const MAX_INTERVAL = Math.floor((2 ** 31 - 1) / 1000);
// Refreshes are counted exactly only up to here.
const MAX_COUNT = Number.MAX_SAFE_INTEGER;
const MAX_PID = 0xffffffff;

// A bad command line: its message goes out on one line, followed by the usage, exit code 2.
class UsageError extends Error {}

// A failure the user can act on, told in one line without a stack trace: exit code 1.
class CommandError extends Error {}

// parseArgs takes a value that starts with a dash ("--pid -5") for a forgotten value and says the
// argument is ambiguous. Such a value that is not one of our flags is joined to its flag here
// ("--pid=-5"), so that the flag's own check says what is wrong with it. A flag standing where a
// value should be, or nothing at all, is a missing value, told with what the flag needs (each
// option's `needs`; parseArgs ignores the key).
function joinDashValues(args, options) {
  const missing = (a) => {
    const name = a.replace(/^-+/, '');
    const entry = Object.entries(options).find(([n, o]) => n === name || o.short === name);
    return new UsageError(`${a} needs ${(entry && entry[1].needs) || 'a value'}`);
  };
  const takesValue = new Set(
    Object.entries(options).flatMap(([name, o]) => (o.type === 'string' ? [`--${name}`, ...(o.short ? [`-${o.short}`] : [])] : [])),
  );
  const isFlag = (a) => /^--?[A-Za-z]/.test(a);
  const joined = [];
  for (let i = 0; i < args.length; i += 1) {
    const a = args[i];
    if (a === '--') {
      joined.push(...args.slice(i));
      break;
    }
    const next = args[i + 1];
    if (takesValue.has(a) && next === undefined) throw missing(a);
    if (takesValue.has(a) && typeof next === 'string' && next.startsWith('-')) {
      if (isFlag(next) || next === '--') throw missing(a);
      joined.push(`${a}=${next}`);
      i += 1;
    } else {
      joined.push(a);
    }
  }
  return joined;
}

function parse(options, args, allowPositionals) {
  const tooOld = () => new CommandError(`the norvane command needs Node.js 18.7 or later (this is ${process.version})`);
  if (typeof util.parseArgs !== 'function') throw tooOld();
  try {
    const parsed = util.parseArgs({ args: joinDashValues(args, options), options, strict: true, allowPositionals, tokens: true });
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

// Seconds between refreshes, in plain decimal digits.
function intervalSeconds(flag, text) {
  const value = Number(text);
  if (!/^\d+(\.\d+)?$/.test(text) || !(value >= MIN_INTERVAL && value <= MAX_INTERVAL)) {
    throw new UsageError(`${flag} takes ${MIN_INTERVAL} to ${MAX_INTERVAL} seconds, not '${text}'`);
  }
  return value;
}

const SECONDS_NEEDED = `seconds, ${MIN_INTERVAL} to ${MAX_INTERVAL}`;

// A whole number from `min` to `max`, written in plain digits (no sign, exponent or fraction).
function wholeNumber(flag, text, min, max, what) {
  const value = Number(text);
  if (!/^\d+$/.test(text) || value < min || value > max) {
    throw new UsageError(`${flag} needs ${what}, a whole number from ${min} to ${max}, not '${text}'`);
  }
  return value;
}

function parseReportArgs(argv) {
  // --watch takes an optional value, which parseArgs has no notion of: it is parsed as a flag,
  // and a number standing right after it (or given as --watch=N) is its value.
  const args = argv.flatMap((a) => (a.startsWith('--watch=') ? ['--watch', a.slice('--watch='.length)] : [a]));
  // A negative number would reach parseArgs as a short flag ("-1"): it is a wrong value.
  const negative = args.findIndex((a, i) => i > 0 && args[i - 1] === '--watch' && /^-\d/.test(a));
  if (negative >= 0) intervalSeconds('--watch', args[negative]);
  const { values, tokens } = parse(
    {
      json: { type: 'boolean' },
      watch: { type: 'boolean' },
      count: { type: 'string', needs: 'the number of refreshes' },
      only: { type: 'string', needs: `groups, comma-separated: ${Object.keys(GROUPS).join(',')}` },
      pid: { type: 'string', needs: 'a process id' },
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
      interval = intervalSeconds('--watch', token.value);
    } else {
      throw new UsageError(`unexpected argument '${token.value}'`);
    }
  }
  const options = { json: Boolean(values.json), help: values.help, version: values.version };
  if (values.watch) options.interval = interval === undefined ? DEFAULT_INTERVAL : interval;
  if (values.count !== undefined) {
    if (!values.watch) throw new UsageError('--count needs --watch');
    options.count = wholeNumber('--count', values.count, 1, MAX_COUNT, 'the number of refreshes');
  }
  options.groups = Object.keys(GROUPS);
  if (values.only !== undefined) {
    const wanted = values.only.split(',').map((g) => g.trim());
    const unknown = wanted.filter((g) => !Object.hasOwn(GROUPS, g));
    if (unknown.length > 0 || wanted.length === 0) {
      throw new UsageError(`--only takes ${Object.keys(GROUPS).join(',')}; not '${unknown.join(',') || values.only}'`);
    }
    // The report's order, whatever the order asked in.
    options.groups = options.groups.filter((g) => wanted.includes(g));
  }
  // 0 is a process id like any other: the System Idle Process.
  options.pidGiven = values.pid !== undefined;
  options.pid = options.pidGiven ? wholeNumber('--pid', values.pid, 0, MAX_PID, 'a process id') : process.pid;
  return options;
}

function parseTopArgs(argv) {
  const { values, positionals } = parse(
    {
      interval: { type: 'string', needs: SECONDS_NEEDED },
      once: { type: 'boolean' },
      json: { type: 'boolean' },
      help: { type: 'boolean', short: 'h' },
    },
    argv,
    true,
  );
  if (positionals.length > 0) throw new UsageError(`unexpected argument '${positionals[0]}'`);
  if (values.once && values.json) throw new UsageError('--once and --json: choose one');
  const interval = values.interval === undefined ? 1 : intervalSeconds('--interval', values.interval);
  return { interval, once: Boolean(values.once), json: Boolean(values.json), help: values.help };
}

// No well-known exporter uses this port (README, Prometheus metrics).
const DEFAULT_PORT = 19182;

function parseServeArgs(argv) {
  const { values } = parse(
    {
      port: { type: 'string', needs: 'a port number' },
      host: { type: 'string', needs: 'an address' },
      'allow-host': { type: 'string', needs: 'host names, comma-separated, or *' },
      collectors: { type: 'string', needs: 'collectors, comma-separated (see --help)' },
      top: { type: 'string', needs: 'the number of processes' },
      'no-history': { type: 'boolean' },
      services: { type: 'boolean' },
      help: { type: 'boolean', short: 'h' },
    },
    argv,
    false,
  );
  const port = values.port === undefined ? DEFAULT_PORT : wholeNumber('--port', values.port, 0, 65535, 'a port number');
  const host = values.host === undefined ? '127.0.0.1' : values.host;
  if (host === '') throw new UsageError('--host needs an address');
  const options = { port, host, help: values.help, history: !values['no-history'] };
  if (values['allow-host'] !== undefined) {
    // Names as a Host header gives them, without a port: a name, an IPv4 address, [an IPv6 one].
    const names = values['allow-host'].split(',').map((n) => n.trim().toLowerCase());
    const wrong = names.find((n) => !/^([a-z0-9_-]+(\.[a-z0-9_-]+)*|\[[0-9a-f:.]+\])$/.test(n));
    if (values['allow-host'].trim() === '*') options.allowHost = '*';
    else if (wrong !== undefined) throw new UsageError(`--allow-host takes host names, comma-separated, or *; not '${wrong}'`);
    else options.allowHost = names;
  }
  if (values.collectors !== undefined) {
    // The per-process collector is asked for with --top.
    const known = require('./prometheus.js').COLLECTORS.filter((c) => c !== 'processes');
    const wanted = values.collectors.split(',').map((c) => c.trim());
    const unknown = wanted.filter((c) => !known.includes(c));
    if (unknown.length > 0 || new Set(wanted).size !== wanted.length) {
      throw new UsageError(`--collectors takes ${known.join(',')}, each once; not '${unknown.join(',') || values.collectors}'`);
    }
    options.collectors = wanted;
  }
  if (values.top !== undefined) options.top = wholeNumber('--top', values.top, 1, 1000, 'the number of processes');
  if (values.services) options.services = true;
  return options;
}

function parsePushArgs(argv) {
  const { values, positionals } = parse(
    {
      interval: { type: 'string', needs: SECONDS_NEEDED },
      id: { type: 'string', needs: 'a name for this machine' },
      grace: { type: 'string', needs: 'seconds, 0 to 600' },
      'queue-file': { type: 'string', needs: 'the path of a file' },
      help: { type: 'boolean', short: 'h' },
    },
    argv,
    true,
  );
  if (values.help) return { help: true };
  if (positionals.length !== 1) {
    throw new UsageError(positionals.length === 0 ? 'push needs the receiver\'s URL' : `unexpected argument '${positionals[1]}'`);
  }
  const url = positionals[0];
  if (!/^https?:\/\/[^/]/.test(url)) throw new UsageError(`push needs an http:// or https:// URL, not '${url}'`);
  // The defaults are norvane/push's own.
  const defaults = require('./push.js');
  const interval = values.interval === undefined ? defaults.DEFAULT_INTERVAL : intervalSeconds('--interval', values.interval);
  if (values.id === '') throw new UsageError('--id needs a name for this machine');
  let grace = defaults.DEFAULT_GRACE;
  if (values.grace !== undefined) {
    grace = Number(values.grace) * 1000;
    if (!/^\d+(\.\d+)?$/.test(values.grace) || grace > 600000) throw new UsageError(`--grace takes 0 to 600 seconds, not '${values.grace}'`);
  }
  if (values['queue-file'] === '') throw new UsageError('--queue-file needs the path of a file');
  return { url, interval, id: values.id, grace, queueFile: values['queue-file'] };
}

module.exports = {
  parsePushArgs,
  USAGE,
  GROUPS,
  DEFAULT_INTERVAL,
  MAX_INTERVAL,
  UsageError,
  CommandError,
  parseReportArgs,
  parseTopArgs,
  parseServeArgs,
};

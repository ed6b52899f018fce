// Prometheus metrics of this machine, for prom-client registries.
//
//   const { Registry } = require('prom-client');
//   const { registerMetrics } = require('norvane/prometheus');
//   const registry = new Registry();
//   registerMetrics(registry);              // norvane_cpu_seconds_total, ...
//   await registry.metrics();               // one reading per scrape
//
// A scrape takes one monitor sample (cumulative counters, no window) and serves counters as
// counters (`_total`, in seconds, bytes, packets: rates are left to PromQL), present figures as
// gauges in base units, and descriptive text as labels of `_info` series of value 1. The host and
// CPU records (names, model, clock) are read once through the Promise API and kept. Every family
// read while a reading runs, in the same scrape or in another that arrives meanwhile, waits for
// the same reading. A figure the system did not give has no series; a collector whose figures
// could not be had by the deadline, or whose reading failed, has none either and says so in
// scrape_collector_success. The figures, their units, labels and validity are figures.js's, as
// for norvane/opentelemetry; here are only the families' names, types, help and label names.
'use strict';
const { createReading, readingOptions, optionError, checkOptionNames } = require('./metrics_reading.js');
const { figures, sourcesOf, partsOf, GPU_PROCESS_TOP } = require('./figures.js');

// prom-client is an optional peer: only this module (and `norvane serve`, through it) needs it.
function loadPromClient() {
  try {
    return require('prom-client');
  } catch (cause) {
    if (cause && cause.code === 'MODULE_NOT_FOUND' && String(cause.message).includes("'prom-client'")) {
      const error = new Error(
        'prom-client is not installed, and norvane/prometheus (and so `norvane serve`) needs it: install it with `npm install prom-client`',
        { cause },
      );
      error.code = 'ERR_NORVANE_PROM_CLIENT_MISSING';
      throw error;
    }
    throw cause;
  }
}

// The network series have one series per interface, Windows' filter-module rows never among them.
const withKind = (help) => help.replace(/\.$/, ' (kind: physical, virtual, tunnel or loopback; the machine\'s traffic is the sum over kind="physical").');

// Each collector and its families: the name after the prefix, the type, a one-line help, the
// figure it serves (figures.js), and its labels, each with the label of the figure it takes
// (or the same name). `direction` picks the points of a figure that have that direction.
const COLLECTORS = {
  host: [
    {
      name: 'host_info',
      type: 'gauge',
      help: 'The host, in its labels (value 1): host name, Windows version, architecture.',
      figure: 'host',
      labels: { hostname: 'hostName', os_version: 'osVersion', arch: 'arch' },
    },
    { name: 'host_boot_time_seconds', type: 'gauge', help: 'Time the host started, in seconds since 1970-01-01 UTC.', figure: 'bootTime' },
    { name: 'cpu_info', type: 'gauge', help: 'The processor, in its labels (value 1): its model name.', figure: 'cpuModel', labels: ['model'] },
    { name: 'cpu_physical_cores', type: 'gauge', help: 'Number of physical processor cores.', figure: 'physicalCores' },
    {
      name: 'cpu_frequency_hertz',
      type: 'gauge',
      help: 'Clock of the first logical processor in hertz, as read when the exporter first collected (read once).',
      figure: 'frequency',
    },
  ],
  cpu: [
    {
      name: 'cpu_seconds_total',
      type: 'counter',
      help: 'Seconds each logical processor spent in each mode (user, kernel, interrupt, dpc, idle; they add up to its time).',
      figure: 'cpuSeconds',
      labels: ['cpu', 'mode'],
    },
    { name: 'cpu_logical_processors', type: 'gauge', help: 'Number of logical processors.', figure: 'logicalProcessors' },
  ],
  memory: [
    ['memory_total_bytes', 'memoryTotal', 'Physical memory installed, in bytes.'],
    ['memory_available_bytes', 'memoryAvailable', 'Physical memory available to programs without paging out (free and standby), in bytes.'],
    ['memory_committed_bytes', 'memoryCommitted', 'Memory committed by all processes (the commit charge), in bytes.'],
    ['memory_commit_limit_bytes', 'memoryCommitLimit', 'Memory that can be committed: physical memory and page files, in bytes.'],
    ['swap_total_bytes', 'swapTotal', 'Size of the page files, in bytes; no series without one.'],
    ['swap_free_bytes', 'swapFree', 'Page-file space not in use, in bytes; no series without a page file.'],
  ].map(([name, figure, help]) => ({ name, type: 'gauge', help, figure })),
  volume: [
    {
      name: 'volume_info',
      type: 'gauge',
      help: 'Each volume, in its labels (value 1): its label and file system ("" where none is given).',
      figure: 'volume',
      labels: { volume: 'volume', label: 'label', file_system: 'fileSystem' },
    },
    ...[
      ['volume_size_bytes', 'volumeSize', 'Size of the volume, in bytes.'],
      ['volume_free_bytes', 'volumeFree', 'Space free on the volume, in bytes.'],
      ['volume_available_bytes', 'volumeAvailable', 'Space free on the volume that this process may use (quotas), in bytes.'],
    ].map(([name, figure, help]) => ({ name, type: 'gauge', help, figure, labels: ['volume'] })),
  ],
  disk: [
    ['disk_read_bytes_total', 'diskBytes', 'read', 'Bytes read from the disk.'],
    ['disk_written_bytes_total', 'diskBytes', 'write', 'Bytes written to the disk.'],
    ['disk_reads_total', 'diskOperations', 'read', 'Read operations completed on the disk.'],
    ['disk_writes_total', 'diskOperations', 'write', 'Write operations completed on the disk.'],
    ['disk_busy_seconds_total', 'diskBusySeconds', undefined, 'Seconds the disk was busy with reads or writes.'],
  ].map(([name, figure, direction, help]) => ({ name, type: 'counter', help, figure, direction, labels: ['disk'] })),
  network: [
    ...[
      ['network_receive_bytes_total', 'networkBytes', 'receive', 'Bytes the interface received.'],
      ['network_transmit_bytes_total', 'networkBytes', 'transmit', 'Bytes the interface sent.'],
      ['network_receive_packets_total', 'networkPackets', 'receive', 'Packets the interface received.'],
      ['network_transmit_packets_total', 'networkPackets', 'transmit', 'Packets the interface sent.'],
      ['network_receive_errors_total', 'networkErrors', 'receive', 'Received packets the interface found in error.'],
      ['network_transmit_errors_total', 'networkErrors', 'transmit', 'Packets the interface could not send because of errors.'],
      ['network_receive_drops_total', 'networkDrops', 'receive', 'Received packets the interface dropped without an error.'],
      ['network_transmit_drops_total', 'networkDrops', 'transmit', 'Packets to send that the interface dropped without an error.'],
    ].map(([name, figure, direction, help]) => ({ name, type: 'counter', help: withKind(help), figure, direction, labels: ['interface', 'kind'] })),
    { name: 'network_up', type: 'gauge', help: withKind('Whether the interface is connected (1) or not (0).'), figure: 'networkUp', labels: ['interface', 'kind'] },
    {
      name: 'network_speed_bytes',
      type: 'gauge',
      help: withKind('Link speed of the interface, in bytes per second; no series where the system does not know it.'),
      figure: 'networkSpeed',
      labels: ['interface', 'kind'],
    },
  ],
  gpu: [
    {
      name: 'gpu_info',
      type: 'gauge',
      help: 'Each graphics adapter, in its labels (value 1): its number in the list and its name.',
      figure: 'gpu',
      labels: ['gpu', 'name'],
    },
    ...[
      ['gpu_memory_total_bytes', 'gpuMemoryTotal', 'Memory of the graphics adapter, in bytes.'],
      ['gpu_memory_used_bytes', 'gpuMemoryUsed', 'Memory of the graphics adapter in use, in bytes.'],
      ['gpu_utilization_ratio', 'gpuBusyShare', 'Share of the time the graphics adapter was busy, as the adapter reports it (0-1).'],
    ].map(([name, figure, help]) => ({ name, type: 'gauge', help, figure, labels: ['gpu'] })),
  ],
  gpu_processes: [
    ['gpu_process_seconds_total', 'counter', 'gpuProcessSeconds', 'Seconds the process\'s work ran on the adapter\'s engines, summed over them.'],
    ['gpu_process_utilization_ratio', 'gauge', 'gpuProcessBusyShare', 'Share of the time since the previous reading that the process\'s busiest engine on the adapter ran (0-1).'],
  ]
    .map(([name, type, figure, help]) => ({ name, type, help, figure, labels: ['pid', 'process', 'adapter'] }))
    .concat([
      {
        name: 'gpu_process_memory_bytes',
        type: 'gauge',
        help: 'Memory the process uses on the adapter, in bytes: the adapter\'s own (type="dedicated") and system memory shared with it (type="shared").',
        figure: 'gpuProcessMemory',
        labels: ['pid', 'process', 'adapter', 'type'],
      },
    ])
    .map((f) => ({ ...f, help: `${f.help} The ${GPU_PROCESS_TOP} busiest processes only.` })),
  temperature: [
    {
      name: 'temperature_celsius',
      type: 'gauge',
      help: 'Temperature of each thermal zone (source="thermalZone", sensor: the zone) and GPU (source="gpu", sensor: the adapter), in degrees Celsius.',
      figure: 'temperature',
      labels: ['sensor', 'source'],
    },
  ],
  power: [
    { name: 'power_on_battery', type: 'gauge', help: 'Whether the machine runs on battery (1) or on mains (0); no series where unknown.', figure: 'powerOnBattery' },
    { name: 'battery_charge_ratio', type: 'gauge', help: 'Share of the full charge left in the system battery (0-1); no series without one.', figure: 'batteryCharge' },
    { name: 'battery_time_remaining_seconds', type: 'gauge', help: 'Seconds of battery life left at the present use; no series where unknown (on mains).', figure: 'batteryTimeLeft' },
    {
      name: 'battery_energy_joules',
      type: 'gauge',
      help: 'Energy of each battery in joules: as designed (state="design"), at full charge now ("full") and left ("remaining"), where its driver gives them.',
      figure: 'batteryEnergy',
      labels: ['battery', 'state'],
    },
    { name: 'battery_rate_watts', type: 'gauge', help: 'Power into each battery in watts, negative while it discharges, where its driver gives it.', figure: 'batteryRate', labels: ['battery'] },
    { name: 'battery_voltage_volts', type: 'gauge', help: 'Voltage of each battery in volts, where its driver gives it.', figure: 'batteryVoltage', labels: ['battery'] },
  ],
  process: [
    ['process_cpu_seconds_total', 'counter', 'processCpuSeconds', 'Processor seconds the exporter process used, user and kernel.'],
    ['process_resident_memory_bytes', 'gauge', 'processResidentMemory', 'Working set (resident memory) of the exporter process, in bytes.'],
    ['process_private_memory_bytes', 'gauge', 'processPrivateMemory', 'Private memory committed by the exporter process, in bytes.'],
    ['process_start_time_seconds', 'gauge', 'processStartTime', 'Time the exporter process started, in seconds since 1970-01-01 UTC.'],
    ['process_threads', 'gauge', 'processThreads', 'Threads of the exporter process.'],
    ['process_handles', 'gauge', 'processHandles', 'Handles the exporter process holds open.'],
  ].map(([name, type, figure, help]) => ({ name, type, help, figure })),
  connections: [
    {
      name: 'tcp_connections',
      type: 'gauge',
      help: 'TCP connections of the machine in each state (IPv4 and IPv6; listen, established, timeWait, ...).',
      figure: 'tcpConnections',
      labels: ['state'],
    },
  ],
  services: [
    {
      name: 'service_info',
      type: 'gauge',
      help: 'Each Win32 service of the service manager, in its labels (value 1): its display name and start type ("" where unknown).',
      figure: 'service',
      labels: { service: 'service', display_name: 'displayName', start_type: 'startType' },
    },
    {
      name: 'service_state',
      type: 'gauge',
      help: 'Whether each Win32 service is in each state (1) or not (0): stopped, startPending, stopPending, running, continuePending, pausePending, paused.',
      figure: 'serviceState',
      labels: ['service', 'state'],
    },
  ],
  processes: [
    ['processes_cpu_seconds_total', 'counter', 'chosenCpuSeconds', 'Processor seconds each chosen process used, user and kernel.'],
    ['processes_resident_memory_bytes', 'gauge', 'chosenResidentMemory', 'Working set (resident memory) of each chosen process, in bytes.'],
  ].map(([name, type, figure, help]) => ({
    name,
    type,
    help: `${help} Chosen by the exporter's processes option (the busiest, or by name).`,
    figure,
    labels: ['process', 'pid'],
  })),
};

// A family's labels as [label name, the figure's label] pairs.
const labelPairs = (family) => (Array.isArray(family.labels) ? family.labels.map((l) => [l, l]) : Object.entries(family.labels || {}));
const labelNamesOf = (family) => labelPairs(family).map(([name]) => name);

// The samples of a family from the figure it serves, as the registry prints them: label values
// as text ("" for none), the exporter's constant labels after the family's own, each series'
// labels made once.
function samplesOf(family, r, choice, constant) {
  const pairs = labelPairs(family);
  const samples = [];
  for (const f of figures(family.figure, r, choice)) {
    if (family.direction !== undefined && f.labels.direction !== family.direction) continue;
    const labels = {};
    for (const [name, key] of pairs) {
      const value = f.labels[key];
      labels[name] = value === undefined || value === null ? '' : String(value);
    }
    Object.assign(labels, constant);
    samples.push({ labels, value: f.value });
  }
  return samples;
}

const sourcesOfCollector = (name) => [...new Set(COLLECTORS[name].flatMap((f) => sourcesOf(f.figure)))];
// The sample parts the collectors' figures read: the parts of the exporter's own monitor.
const partsOfCollectors = (names) => partsOf(names.flatMap((name) => COLLECTORS[name].map((f) => f.figure)));

// The exporter's account of each scrape.
const SELF_FAMILIES = [
  {
    name: 'scrape_collector_duration_seconds',
    help: "Seconds from the scrape's start until the collector's figures were ready (collectors of one monitor reading share its time).",
  },
  { name: 'scrape_collector_success', help: 'Whether the collector gave its figures in this scrape (1) or failed or was late (0).' },
];

// The per-process and per-service families are asked for: their series grow with the machine's
// processes and services (a few hundred services on Windows, seven series each).
const OPT_IN = ['processes', 'services'];
const DEFAULT_COLLECTORS = Object.keys(COLLECTORS).filter((name) => !OPT_IN.includes(name));
const LABEL_NAMES = new Set(['collector', ...Object.values(COLLECTORS).flatMap((c) => c.flatMap(labelNamesOf))]);
const OPTIONS = ['prefix', 'labels', 'collectors', 'processes', 'services', 'deadline', 'monitor', 'api'];
const invalid = optionError('registerMetrics');

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Names as Prometheus allows them in an exporter (the colon is for recording rules).
const METRIC_NAME = /^[a-zA-Z_][a-zA-Z0-9_]*$/;
const LABEL_NAME = /^[a-zA-Z_][a-zA-Z0-9_]*$/;

function checkOptions(options) {
  checkOptionNames(options, OPTIONS, invalid);
  const { prefix = 'norvane_', labels = {} } = options;
  if (typeof prefix !== 'string') throw invalid(TypeError, '`prefix` must be a string');
  if (prefix !== '' && !METRIC_NAME.test(prefix)) {
    throw invalid(RangeError, `\`prefix\` '${prefix}' is not the start of a metric name: letters, digits and _, not starting with a digit`);
  }
  if (!isObject(labels)) throw invalid(TypeError, '`labels` must be an object of label names and text values');
  for (const [name, value] of Object.entries(labels)) {
    if (!LABEL_NAME.test(name) || name.startsWith('__')) {
      throw invalid(RangeError, `\`labels\`: '${name}' is not a label name: letters, digits and _, not starting with a digit or __`);
    }
    if (LABEL_NAMES.has(name)) throw invalid(RangeError, `\`labels\`: '${name}' is a label of the exporter's own series`);
    if (typeof value !== 'string') throw invalid(TypeError, `\`labels\`: the value of '${name}' must be a string`);
  }
  let processes;
  if (options.processes !== undefined) {
    if (!isObject(options.processes)) throw invalid(TypeError, '`processes` must be an object: { top, name }');
    const { top, name } = options.processes;
    for (const key of Object.keys(options.processes)) {
      if (key !== 'top' && key !== 'name') throw invalid(TypeError, `\`processes\`: unknown option \`${key}\` (known: top, name)`);
    }
    if (top !== undefined && !(Number.isInteger(top) && top >= 1 && top <= 1000)) {
      throw invalid(RangeError, `\`processes.top\` must be a whole number from 1 to 1000, not ${String(top)}`);
    }
    let pattern;
    if (typeof name === 'string') pattern = new RegExp(name);
    else if (name instanceof RegExp) pattern = new RegExp(name.source, name.flags.replace(/[gy]/g, ''));
    else if (name !== undefined) throw invalid(TypeError, '`processes.name` must be a RegExp or its source text');
    if (top === undefined && pattern === undefined) throw invalid(TypeError, '`processes` needs `top` or `name`');
    processes = { top, name: pattern };
  }
  if (options.services !== undefined && typeof options.services !== 'boolean') throw invalid(TypeError, '`services` must be true or false');
  let collectors = [...DEFAULT_COLLECTORS, ...(processes ? ['processes'] : []), ...(options.services ? ['services'] : [])];
  if (options.collectors !== undefined) {
    if (!Array.isArray(options.collectors) || options.collectors.some((c) => typeof c !== 'string')) {
      throw invalid(TypeError, '`collectors` must be an array of collector names');
    }
    for (const name of options.collectors) {
      if (!Object.hasOwn(COLLECTORS, name)) {
        throw invalid(RangeError, `unknown collector '${name}' (known: ${Object.keys(COLLECTORS).join(', ')})`);
      }
    }
    if (options.collectors.length === 0) throw invalid(RangeError, '`collectors` names none');
    if (new Set(options.collectors).size !== options.collectors.length) throw invalid(RangeError, '`collectors` names one twice');
    if (options.collectors.includes('processes') && !processes) {
      throw invalid(TypeError, "the 'processes' collector needs the `processes` option ({ top } or { name })");
    }
    collectors = options.collectors;
  }
  if (prefix === '' && collectors.includes('process')) {
    throw invalid(
      RangeError,
      "with `prefix: ''` the exporter's process series (process_cpu_seconds_total, ...) would take the names of " +
        "prom-client's default metrics: give a prefix, or leave the 'process' collector out",
    );
  }
  return { prefix, labels, ...readingOptions(options, invalid), collectors, processes, parts: partsOfCollectors(collectors) };
}

// The samples of every family of one scrape, and the scrape's own account.
async function collect(reading, settings) {
  const { collectors } = settings;
  const needed = new Set(collectors.flatMap(sourcesOfCollector));
  const results = await reading.read(needed);
  const families = new Map();
  const duration = [];
  const success = [];
  for (const name of collectors) {
    const sources = sourcesOfCollector(name);
    const started = performance.now();
    const answers = sources.map((s) => results.get(s));
    let ok = answers.every((a) => !a.error);
    if (ok) {
      const r = Object.fromEntries(sources.map((s, i) => [s, answers[i].value]));
      try {
        const computed = COLLECTORS[name].map((f) => [f.name, samplesOf(f, r, settings.processes, settings.labels)]);
        for (const [family, samples] of computed) families.set(family, samples);
      } catch {
        // A reading without the figures this collector reads (a record of another shape): the
        // collector has failed, the others stand.
        ok = false;
      }
    }
    // A collector that failed or was late spent the time its sources took; one that gave its
    // figures, that and the time to turn them into series.
    const spent = Math.max(...answers.map((a) => a.seconds)) + (ok ? (performance.now() - started) / 1000 : 0);
    duration.push({ labels: { collector: name, ...settings.labels }, value: spent });
    success.push({ labels: { collector: name, ...settings.labels }, value: ok ? 1 : 0 });
  }
  families.set('scrape_collector_duration_seconds', duration);
  families.set('scrape_collector_success', success);
  return families;
}

// One family as a prom-client registry takes a metric: its name, help and type, and get(), which
// the registry awaits at each scrape and formats. The values are the scrape's samples as they are:
// no Counter or Gauge in between to reset, fill label by label and hash, and read out again.
function familyMetric(family, settings, scrape) {
  return {
    name: settings.prefix + family.name,
    help: family.help,
    type: family.type,
    // As a Counter's or Gauge's: the family's own label names, then the constant ones.
    labelNames: [...(family.labelNames || labelNamesOf(family)), ...Object.keys(settings.labels)],
    aggregator: 'sum',
    async get() {
      const values = (await scrape()).get(family.name) || [];
      // `name` as the registry may have changed it (an OpenMetrics registry drops a counter's _total).
      return { name: this.name, help: this.help, type: this.type, aggregator: this.aggregator, values };
    },
    // The registry's resetMetrics(): nothing is kept between scrapes.
    reset() {},
  };
}

function registerMetrics(registry, options = {}) {
  if (!registry || typeof registry.registerMetric !== 'function') {
    throw invalid(TypeError, 'the first argument must be a prom-client Registry', 'ERR_INVALID_ARG_TYPE');
  }
  const settings = checkOptions(options === undefined ? {} : options);
  // Loaded for its error alone: the registry is prom-client's, and its formatting is.
  loadPromClient();

  const reading = createReading(settings);
  let running = null;
  function scrape() {
    if (!running) {
      running = collect(reading, settings).finally(() => {
        running = null;
      });
    }
    return running;
  }

  const families = [...settings.collectors.flatMap((name) => COLLECTORS[name]), ...SELF_FAMILIES.map((f) => ({ ...f, type: 'gauge', labelNames: ['collector'] }))];
  // Every name first, so that a name already in the registry leaves none of ours behind in it.
  for (const family of families) {
    const name = settings.prefix + family.name;
    if (registry.getSingleMetric && registry.getSingleMetric(name)) {
      throw new Error(`A metric with the name ${name} has already been registered.`);
    }
  }
  for (const family of families) registry.registerMetric(familyMetric(family, settings, scrape));
}

module.exports = { registerMetrics, loadPromClient, partsOfCollectors, COLLECTORS: Object.freeze(Object.keys(COLLECTORS)) };

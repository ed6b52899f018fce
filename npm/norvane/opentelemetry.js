// OpenTelemetry metrics of this machine: observable instruments named by the semantic conventions
// for system and process metrics, on a meter of the caller's.
//
//   const { MeterProvider } = require('@opentelemetry/sdk-metrics');
//   const { registerHostMetrics } = require('norvane/opentelemetry');
//   const provider = new MeterProvider({ readers: [reader] });
//   const metrics = registerHostMetrics(provider);  // or a meter
//   ...
//   metrics.close();                                 // the instruments observe nothing more
//
// Every instrument is observed by one batch callback, so one collection takes one reading (one
// monitor sample; the host and CPU records read once and kept, as for norvane/prometheus).
// Cumulative figures are observable counters (system.cpu.time, system.network.io, ...), present
// ones up-down counters or gauges, as the conventions type them, in their units (s, By, 1). A
// figure the system does not give is not observed. Nothing here loads @opentelemetry/api: the
// meter is the caller's, so the API is an optional peer, needed by whoever makes the meter.
'use strict';
const { createReading, readingOptions, optionError, checkOptionNames } = require('./metrics_reading.js');
const { figures, sourcesOf, partsOf, GPU_PROCESS_TOP } = require('./figures.js');

const OPTIONS = ['monitor', 'api', 'deadline', 'services'];
const invalid = optionError('registerHostMetrics');

// The processor modes by their names in the conventions: kernel time is `system`; DPC time
// (deferred interrupt work) has no value of its own there and keeps its Windows name.
const MODE_NAMES = { user: 'user', kernel: 'system', interrupt: 'interrupt', dpc: 'dpc', idle: 'idle' };
const mode = (l) => MODE_NAMES[l.mode];
const cpuMode = { 'cpu.mode': mode, 'cpu.logical_number': 'cpu' };
const volume = {
  'system.device': 'volume',
  'system.filesystem.mountpoint': 'volume',
  'system.filesystem.type': (l) => (l.fileSystem ? l.fileSystem.toLowerCase() : undefined),
};
// The conventions have no attribute for what an interface is: physical, virtual, tunnel or
// loopback (the machine's traffic is the sum over the physical ones); it goes under norvane's name.
const KIND_NOTE = ' The machine\'s traffic is the sum over norvane.network.interface.kind "physical".';
const network = (key) => ({ [key]: 'interface', 'norvane.network.interface.kind': 'kind', 'network.io.direction': 'direction' });
const disk = { 'system.device': 'disk', 'disk.io.direction': 'direction' };
// The TCP states by the conventions' values of network.connection.state.
const TCP_STATE_NAMES = {
  closed: 'close', listen: 'listen', synSent: 'syn_sent', synReceived: 'syn_received', established: 'established',
  finWait1: 'fin_wait_1', finWait2: 'fin_wait_2', closeWait: 'close_wait', closing: 'closing', lastAck: 'last_ack',
  timeWait: 'time_wait', deleteTcb: 'delete',
};
const tcpState = { 'network.transport': () => 'tcp', 'network.connection.state': (l) => TCP_STATE_NAMES[l.state] };
// The conventions have no service metrics: the services' instrument and attributes go under norvane's name.
const serviceState = { 'norvane.service.name': 'service', 'norvane.service.start_type': 'startType', 'norvane.service.state': 'state' };
// The conventions have no per-process GPU metrics: they go under norvane's names, with the
// process's conventional attributes and the adapter's name.
const gpuProcess = { 'process.pid': 'pid', 'process.executable.name': 'process', 'norvane.gpu.adapter': 'adapter' };
const TOP_NOTE = ` The ${GPU_PROCESS_TOP} busiest processes only.`;
// Hardware sensors by their name (a thermal zone's ACPI name, a GPU's, a battery's).
const sensor = { 'hw.id': 'sensor', 'hw.name': 'sensor', 'hw.type': () => 'temperature', 'norvane.temperature.source': 'source' };
const battery = { 'hw.id': 'battery', 'hw.name': 'battery', 'hw.type': () => 'battery' };

// Each instrument: its name, kind, unit, description, the figure it observes (figures.js), and
// its attributes, each with the figure's label it takes (or a function of the figure's labels).
const INSTRUMENTS = [
  ['system.cpu.time', 'counter', 's', 'Seconds each logical CPU spent on each mode.', 'cpuSeconds', cpuMode],
  ['system.cpu.utilization', 'gauge', '1', 'Share of the time since the previous collection each logical CPU spent on each mode.', 'cpuShare', cpuMode],
  ['system.cpu.logical.count', 'updown', '{cpu}', 'Number of logical processors.', 'logicalProcessors'],
  ['system.cpu.physical.count', 'updown', '{cpu}', 'Number of physical processor cores.', 'physicalCores'],
  ['system.cpu.frequency', 'gauge', 'Hz', 'Clock of the first logical CPU, as read when the first collection was made (read once).', 'frequency', { 'cpu.logical_number': 'cpu' }],
  ['system.uptime', 'gauge', 's', 'The time the system has been running.', 'uptime'],
  ['system.memory.usage', 'updown', 'By', 'Physical memory in use and free (available to programs: free and standby).', 'memoryStates', { 'system.memory.state': 'state' }],
  ['system.memory.limit', 'updown', 'By', 'Physical memory installed.', 'memoryTotal'],
  ['system.memory.utilization', 'gauge', '1', 'Share of physical memory in use and free.', 'memoryShares', { 'system.memory.state': 'state' }],
  ['system.paging.usage', 'updown', 'By', 'Page-file space in use and free.', 'swapStates', { 'system.paging.state': 'state' }],
  ['system.paging.utilization', 'gauge', '1', 'Share of page-file space in use and free.', 'swapShares', { 'system.paging.state': 'state' }],
  [
    'system.filesystem.usage',
    'updown',
    'By',
    'Space of each volume: used, free to this process, and free but reserved from it (quotas); they add up to its size.',
    'volumeStates',
    { ...volume, 'system.filesystem.state': 'state' },
  ],
  ['system.filesystem.utilization', 'gauge', '1', 'Share of each volume in use.', 'volumeUsedShare', volume],
  ['system.filesystem.limit', 'updown', 'By', 'Size of each volume.', 'volumeSize', volume],
  ['system.network.io', 'counter', 'By', 'Bytes each interface received and sent.' + KIND_NOTE, 'networkBytes', network('network.interface.name')],
  ['system.network.packet.count', 'counter', '{packet}', 'Packets each interface received and sent.' + KIND_NOTE, 'networkPackets', network('system.device')],
  ['system.network.errors', 'counter', '{error}', 'Packets in error each interface received, and could not send.' + KIND_NOTE, 'networkErrors', network('network.interface.name')],
  ['system.network.packet.dropped', 'counter', '{packet}', 'Packets each interface dropped without an error, received and to send.' + KIND_NOTE, 'networkDrops', network('network.interface.name')],
  ['system.disk.io', 'counter', 'By', 'Bytes each disk read and wrote, where the system gives them.', 'diskBytes', disk],
  ['system.disk.operations', 'counter', '{operation}', 'Reads and writes each disk completed, where the system gives them.', 'diskOperations', disk],
  ['system.disk.io_time', 'counter', 's', 'Seconds each disk was busy, where the system gives them.', 'diskBusySeconds', { 'system.device': 'disk' }],
  ['norvane.process.gpu.time', 'counter', 's', 'Seconds the process\'s work ran on the adapter\'s engines, summed over them.' + TOP_NOTE, 'gpuProcessSeconds', gpuProcess],
  ['norvane.process.gpu.utilization', 'gauge', '1', 'Share of the time since the previous collection that the process\'s busiest engine on the adapter ran.' + TOP_NOTE, 'gpuProcessBusyShare', gpuProcess],
  [
    'norvane.process.gpu.memory.usage',
    'updown',
    'By',
    'Memory the process uses on the adapter: its own (dedicated) and system memory shared with it.' + TOP_NOTE,
    'gpuProcessMemory',
    { ...gpuProcess, 'norvane.gpu.memory.type': 'type' },
  ],
  ['hw.temperature', 'gauge', 'Cel', 'Temperature of each thermal zone and GPU.', 'temperature', sensor],
  ['hw.battery.charge', 'gauge', '1', 'Share of the full charge left in the system battery.', 'batteryCharge', { 'hw.id': () => 'system', 'hw.type': () => 'battery' }],
  ['hw.battery.time_left', 'gauge', 's', 'Seconds of battery life left at the present use (not on mains).', 'batteryTimeLeft', { 'hw.id': () => 'system', 'hw.type': () => 'battery' }],
  ['hw.voltage', 'gauge', 'V', 'Voltage of each battery.', 'batteryVoltage', battery],
  ['norvane.power.on_battery', 'updown', '1', 'Whether the machine runs on battery (1) or on mains (0).', 'powerOnBattery'],
  ['norvane.battery.energy', 'updown', 'J', 'Energy of each battery: as designed, at full charge now, and left.', 'batteryEnergy', { ...battery, 'norvane.battery.state': 'state' }],
  ['norvane.battery.rate', 'gauge', 'W', 'Power into each battery, negative while it discharges.', 'batteryRate', battery],
  ['process.cpu.time', 'counter', 's', 'Processor seconds this process used, in user and kernel mode.', 'processModeSeconds', { 'cpu.mode': mode }],
  ['process.memory.usage', 'updown', 'By', 'Working set (resident memory) of this process.', 'processResidentMemory'],
  ['process.thread.count', 'updown', '{thread}', 'Threads of this process.', 'processThreads'],
  ['system.network.connections', 'updown', '{connection}', 'TCP connections of the machine in each state (IPv4 and IPv6).', 'tcpConnections', tcpState],
].map(([name, kind, unit, description, figure, attributes = {}]) => ({ name, kind, unit, description, figure, attributes }));

// Asked for with the `services` option: seven points per service, a few hundred services on Windows.
const SERVICE_INSTRUMENTS = [
  {
    name: 'norvane.service.state',
    kind: 'updown',
    unit: '1',
    description: 'Whether each Win32 service is in each state (1) or not (0).',
    figure: 'serviceState',
    attributes: serviceState,
  },
];

// An instrument's [value, attributes] pairs from the figure it observes; an attribute whose
// value the figure does not give is left out.
function observations(instrument, r) {
  return figures(instrument.figure, r).map((f) => {
    const attributes = {};
    for (const [name, key] of Object.entries(instrument.attributes)) {
      const value = typeof key === 'function' ? key(f.labels) : f.labels[key];
      if (value !== undefined) attributes[name] = value;
    }
    return [f.value, attributes];
  });
}

const CREATE = { counter: 'createObservableCounter', updown: 'createObservableUpDownCounter', gauge: 'createObservableGauge' };

function meterOf(target) {
  if (target && typeof target.getMeter === 'function') {
    return target.getMeter('norvane', require('./package.json').version);
  }
  if (target && typeof target.addBatchObservableCallback === 'function' && typeof target.createObservableGauge === 'function') {
    return target;
  }
  throw invalid(TypeError, 'the first argument must be a MeterProvider or a Meter of @opentelemetry/api', 'ERR_INVALID_ARG_TYPE');
}

// The sample parts the instruments' figures read: the parts of the monitor made here.
const PARTS = partsOf(INSTRUMENTS.map((i) => i.figure));

function checkOptions(options) {
  checkOptionNames(options, OPTIONS, invalid);
  if (options.services !== undefined && typeof options.services !== 'boolean') throw invalid(TypeError, '`services` must be true or false');
  return { ...readingOptions(options, invalid), services: options.services === true, parts: PARTS };
}

function registerHostMetrics(meterProviderOrMeter, options = {}) {
  const settings = checkOptions(options);
  const meter = meterOf(meterProviderOrMeter);
  const reading = createReading(settings);
  const instruments = settings.services ? [...INSTRUMENTS, ...SERVICE_INSTRUMENTS] : INSTRUMENTS;
  const needed = new Set(instruments.flatMap((i) => sourcesOf(i.figure)));
  const observables = instruments.map((i) => meter[CREATE[i.kind]](i.name, { unit: i.unit, description: i.description }));

  async function observeAll(result) {
    const answers = await reading.read(needed);
    instruments.forEach((instrument, index) => {
      const sources = sourcesOf(instrument.figure);
      const got = sources.map((s) => answers.get(s));
      // A source that failed or was late: its instruments observe nothing this time.
      if (got.some((a) => a.error)) return;
      const r = Object.fromEntries(sources.map((s, i) => [s, got[i].value]));
      let pairs;
      try {
        pairs = observations(instrument, r);
      } catch {
        // A reading without the figures this instrument reads (a record of another shape).
        return;
      }
      for (const [value, attributes] of pairs) result.observe(observables[index], value, attributes);
    });
  }
  meter.addBatchObservableCallback(observeAll, observables);

  let closed = false;
  return {
    // Removes the callback (the instruments observe nothing more) and closes the monitor made here.
    close() {
      if (closed) return;
      closed = true;
      meter.removeBatchObservableCallback(observeAll, observables);
      reading.close();
    },
  };
}

module.exports = {
  registerHostMetrics,
  PARTS,
  INSTRUMENTS: Object.freeze(INSTRUMENTS.map((i) => i.name)),
  SERVICE_INSTRUMENTS: Object.freeze(SERVICE_INSTRUMENTS.map((i) => i.name)),
  // For norvane/push, which sends the same instruments over OTLP itself.
  INSTRUMENT_DEFINITIONS: Object.freeze(INSTRUMENTS.map((i) => Object.freeze(i))),
  observations,
};

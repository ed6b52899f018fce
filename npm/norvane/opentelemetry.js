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
const { figures, sourcesOf, partsOf } = require('./figures.js');

const OPTIONS = ['monitor', 'api', 'deadline'];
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
  ['process.cpu.time', 'counter', 's', 'Processor seconds this process used, in user and kernel mode.', 'processModeSeconds', { 'cpu.mode': mode }],
  ['process.memory.usage', 'updown', 'By', 'Working set (resident memory) of this process.', 'processResidentMemory'],
  ['process.thread.count', 'updown', '{thread}', 'Threads of this process.', 'processThreads'],
].map(([name, kind, unit, description, figure, attributes = {}]) => ({ name, kind, unit, description, figure, attributes }));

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
  return { ...readingOptions(options, invalid), parts: PARTS };
}

function registerHostMetrics(meterProviderOrMeter, options = {}) {
  const settings = checkOptions(options);
  const meter = meterOf(meterProviderOrMeter);
  const reading = createReading(settings);
  const needed = new Set(INSTRUMENTS.flatMap((i) => sourcesOf(i.figure)));
  const observables = INSTRUMENTS.map((i) => meter[CREATE[i.kind]](i.name, { unit: i.unit, description: i.description }));

  async function observeAll(result) {
    const answers = await reading.read(needed);
    INSTRUMENTS.forEach((instrument, index) => {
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

module.exports = { registerHostMetrics, PARTS, INSTRUMENTS: Object.freeze(INSTRUMENTS.map((i) => i.name)) };

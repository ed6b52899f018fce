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
const { createReading, readingOptions } = require('./metrics_reading.js');

const OPTIONS = ['monitor', 'api', 'deadline'];

function invalid(Kind, message, code = 'ERR_NORVANE_INVALID_OPTION') {
  const error = new Kind(`registerHostMetrics: ${message}`);
  error.code = code;
  return error;
}

// The processor modes as the monitor splits them (kernel time without idle, interrupt and DPC
// time, so that the five add up to the processor's time), by their names in the conventions:
// kernel time is `system`; DPC time (deferred interrupt work) has no value of its own there and
// keeps its Windows name.
function modes(m) {
  return { user: m.user, system: m.kernel, interrupt: m.interrupt, dpc: m.dpc, idle: m.idle };
}

const directions = (n, received, sent) => [
  ['receive', n[received]],
  ['transmit', n[sent]],
];

// Each instrument: its name, kind, unit, description, the sources it needs, and what it observes
// from a reading (r.sample, r.host, r.cpu) as [value, attributes] pairs.
const INSTRUMENTS = [
  {
    name: 'system.cpu.time',
    kind: 'counter',
    unit: 's',
    description: 'Seconds each logical CPU spent on each mode.',
    sources: ['sample'],
    observe: (r) =>
      r.sample.cpu.processors.flatMap((p) =>
        Object.entries(modes(p.seconds)).map(([mode, v]) => [v, { 'cpu.mode': mode, 'cpu.logical_number': p.cpu }]),
      ),
  },
  {
    name: 'system.cpu.utilization',
    kind: 'gauge',
    unit: '1',
    description: 'Share of the time since the previous collection each logical CPU spent on each mode.',
    sources: ['sample'],
    observe: (r) =>
      r.sample.cpu.processors.flatMap((p) =>
        p.usage === undefined || !p.modes
          ? []
          : Object.entries(modes(p.modes)).map(([mode, v]) => [v / 100, { 'cpu.mode': mode, 'cpu.logical_number': p.cpu }]),
      ),
  },
  {
    name: 'system.cpu.logical.count',
    kind: 'updown',
    unit: '{cpu}',
    description: 'Number of logical processors.',
    sources: ['sample'],
    observe: (r) => (r.sample.cpu.processors.length > 0 ? [[r.sample.cpu.processors.length, {}]] : []),
  },
  {
    name: 'system.cpu.physical.count',
    kind: 'updown',
    unit: '{cpu}',
    description: 'Number of physical processor cores.',
    sources: ['cpu'],
    observe: (r) => (r.cpu.physicalCores > 0 ? [[r.cpu.physicalCores, {}]] : []),
  },
  {
    name: 'system.cpu.frequency',
    kind: 'gauge',
    unit: 'Hz',
    description: 'Clock of the first logical CPU, as read when the first collection was made (read once).',
    sources: ['cpu'],
    // The record gives whole MHz in single-precision GHz: rounded back to the MHz read.
    observe: (r) => (r.cpu.frequency > 0 ? [[Math.round(r.cpu.frequency * 1000) * 1e6, { 'cpu.logical_number': 0 }]] : []),
  },
  {
    name: 'system.uptime',
    kind: 'gauge',
    unit: 's',
    description: 'The time the system has been running.',
    sources: ['sample', 'host'],
    observe: (r) => [[(r.sample.time.getTime() - r.host.bootTime.getTime()) / 1000, {}]],
  },
  {
    name: 'system.memory.usage',
    kind: 'updown',
    unit: 'By',
    description: 'Physical memory in use and free (available to programs: free and standby).',
    sources: ['sample'],
    observe: ({ sample: { memory: m } }) => [
      [m.total - m.available, { 'system.memory.state': 'used' }],
      [m.available, { 'system.memory.state': 'free' }],
    ],
  },
  {
    name: 'system.memory.limit',
    kind: 'updown',
    unit: 'By',
    description: 'Physical memory installed.',
    sources: ['sample'],
    observe: (r) => [[r.sample.memory.total, {}]],
  },
  {
    name: 'system.memory.utilization',
    kind: 'gauge',
    unit: '1',
    description: 'Share of physical memory in use and free.',
    sources: ['sample'],
    observe: ({ sample: { memory: m } }) =>
      m.total > 0
        ? [
            [(m.total - m.available) / m.total, { 'system.memory.state': 'used' }],
            [m.available / m.total, { 'system.memory.state': 'free' }],
          ]
        : [],
  },
  {
    name: 'system.paging.usage',
    kind: 'updown',
    unit: 'By',
    description: 'Page-file space in use and free.',
    sources: ['sample'],
    observe: ({ sample: { memory: m } }) =>
      m.swapTotal === undefined
        ? []
        : [
            [m.swapUsed, { 'system.paging.state': 'used' }],
            [m.swapFree, { 'system.paging.state': 'free' }],
          ],
  },
  {
    name: 'system.paging.utilization',
    kind: 'gauge',
    unit: '1',
    description: 'Share of page-file space in use and free.',
    sources: ['sample'],
    observe: ({ sample: { memory: m } }) =>
      m.swapTotal > 0
        ? [
            [m.swapUsed / m.swapTotal, { 'system.paging.state': 'used' }],
            [m.swapFree / m.swapTotal, { 'system.paging.state': 'free' }],
          ]
        : [],
  },
  {
    name: 'system.filesystem.usage',
    kind: 'updown',
    unit: 'By',
    description: 'Space of each volume: used, free to this process, and free but reserved from it (quotas); they add up to its size.',
    sources: ['sample'],
    observe: (r) =>
      r.sample.volumes.flatMap((v) => [
        [v.totalBytes - v.freeBytes, { ...volume(v), 'system.filesystem.state': 'used' }],
        [v.availableBytes, { ...volume(v), 'system.filesystem.state': 'free' }],
        [v.freeBytes - v.availableBytes, { ...volume(v), 'system.filesystem.state': 'reserved' }],
      ]),
  },
  {
    name: 'system.filesystem.utilization',
    kind: 'gauge',
    unit: '1',
    description: 'Share of each volume in use.',
    sources: ['sample'],
    observe: (r) => r.sample.volumes.filter((v) => v.totalBytes > 0).map((v) => [(v.totalBytes - v.freeBytes) / v.totalBytes, volume(v)]),
  },
  {
    name: 'system.filesystem.limit',
    kind: 'updown',
    unit: 'By',
    description: 'Size of each volume.',
    sources: ['sample'],
    observe: (r) => r.sample.volumes.map((v) => [v.totalBytes, volume(v)]),
  },
  {
    name: 'system.network.io',
    kind: 'counter',
    unit: 'By',
    description: 'Bytes each interface received and sent.',
    sources: ['sample'],
    observe: (r) => network(r, 'receivedBytes', 'sentBytes', 'network.interface.name'),
  },
  {
    name: 'system.network.packet.count',
    kind: 'counter',
    unit: '{packet}',
    description: 'Packets each interface received and sent.',
    sources: ['sample'],
    observe: (r) => network(r, 'receivedPackets', 'sentPackets', 'system.device'),
  },
  {
    name: 'system.network.errors',
    kind: 'counter',
    unit: '{error}',
    description: 'Packets in error each interface received, and could not send.',
    sources: ['sample'],
    observe: (r) => network(r, 'receiveErrors', 'sendErrors', 'network.interface.name'),
  },
  {
    name: 'system.network.packet.dropped',
    kind: 'counter',
    unit: '{packet}',
    description: 'Packets each interface dropped without an error, received and to send.',
    sources: ['sample'],
    observe: (r) => network(r, 'receiveDrops', 'sendDrops', 'network.interface.name'),
  },
  {
    name: 'system.disk.io',
    kind: 'counter',
    unit: 'By',
    description: 'Bytes each disk read and wrote, where the system gives them.',
    sources: ['sample'],
    observe: (r) => disk(r, 'readBytes', 'writtenBytes'),
  },
  {
    name: 'system.disk.operations',
    kind: 'counter',
    unit: '{operation}',
    description: 'Reads and writes each disk completed, where the system gives them.',
    sources: ['sample'],
    observe: (r) => disk(r, 'reads', 'writes'),
  },
  {
    name: 'system.disk.io_time',
    kind: 'counter',
    unit: 's',
    description: 'Seconds each disk was busy, where the system gives them.',
    sources: ['sample'],
    observe: (r) => r.sample.disks.map((d) => [d.busySeconds, { 'system.device': d.name }]),
  },
  {
    name: 'process.cpu.time',
    kind: 'counter',
    unit: 's',
    description: 'Processor seconds this process used, in user and kernel mode.',
    sources: ['sample'],
    observe: (r) => {
      const p = own(r);
      return p ? [[p.userSeconds, { 'cpu.mode': 'user' }], [p.kernelSeconds, { 'cpu.mode': 'system' }]] : [];
    },
  },
  {
    name: 'process.memory.usage',
    kind: 'updown',
    unit: 'By',
    description: 'Working set (resident memory) of this process.',
    sources: ['sample'],
    observe: (r) => (own(r) ? [[own(r).workingSet, {}]] : []),
  },
  {
    name: 'process.thread.count',
    kind: 'updown',
    unit: '{thread}',
    description: 'Threads of this process.',
    sources: ['sample'],
    observe: (r) => (own(r) ? [[own(r).threads, {}]] : []),
  },
];

function volume(v) {
  const attributes = { 'system.device': v.mount, 'system.filesystem.mountpoint': v.mount };
  if (v.fileSystem) attributes['system.filesystem.type'] = v.fileSystem.toLowerCase();
  return attributes;
}

function network(r, received, sent, key) {
  return r.sample.interfaces.flatMap((n) =>
    directions(n, received, sent).map(([direction, v]) => [v, { [key]: n.name, 'network.io.direction': direction }]),
  );
}

function disk(r, read, written) {
  return r.sample.disks.flatMap((d) => [
    [d[read], { 'system.device': d.name, 'disk.io.direction': 'read' }],
    [d[written], { 'system.device': d.name, 'disk.io.direction': 'write' }],
  ]);
}

function own(r) {
  return r.sample.processes.find((p) => p.pid === process.pid);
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

function checkOptions(options) {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw invalid(TypeError, 'the options must be an object');
  }
  for (const key of Object.keys(options)) {
    if (!OPTIONS.includes(key)) throw invalid(TypeError, `unknown option \`${key}\` (known: ${OPTIONS.join(', ')})`);
  }
  return readingOptions(options, invalid);
}

function registerHostMetrics(meterProviderOrMeter, options = {}) {
  const settings = checkOptions(options);
  const meter = meterOf(meterProviderOrMeter);
  const reading = createReading(settings);
  const needed = new Set(INSTRUMENTS.flatMap((i) => i.sources));
  const observables = INSTRUMENTS.map((i) => meter[CREATE[i.kind]](i.name, { unit: i.unit, description: i.description }));

  async function observeAll(result) {
    const answers = await reading.read(needed);
    INSTRUMENTS.forEach((instrument, index) => {
      const got = instrument.sources.map((s) => answers.get(s));
      // A source that failed or was late: its instruments observe nothing this time.
      if (got.some((a) => a.error)) return;
      const r = Object.fromEntries(instrument.sources.map((s, i) => [s, got[i].value]));
      let pairs;
      try {
        pairs = instrument.observe(r);
      } catch {
        // A reading without the figures this instrument reads (a record of another shape).
        return;
      }
      for (const [value, attributes] of pairs) {
        if (Number.isFinite(value) && (instrument.kind !== 'counter' || value >= 0)) {
          result.observe(observables[index], value, attributes);
        }
      }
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

module.exports = { registerHostMetrics, INSTRUMENTS: Object.freeze(INSTRUMENTS.map((i) => i.name)) };

// The figures of one reading (metrics_reading.js) that both metric exporters serve: values in base
// units (seconds, bytes, hertz, ratios 0-1), each with labels of its own neutral names, and what
// counts as a valid figure. norvane/prometheus and norvane/opentelemetry keep only their names,
// types, help and label names, so a figure is read, converted and judged in one place.
//
// A figure the system did not give has no point: the records leave it undefined (or give a count
// or clock of 0, which is no count), and `figures()` drops every value that is not a finite
// number, and every negative value of a cumulative figure (a counter never goes below 0).
'use strict';
const { hertzFromGHz, ratioFromPercent } = require('./units.js');

const one = (value, labels = {}) => [{ labels, value }];
const seconds = (date) => (date instanceof Date ? date.getTime() / 1000 : undefined);
// A count or a clock of 0 is what the records give when the system did not answer.
const known = (value) => (value > 0 ? value : undefined);
const share = (part, whole) => (whole > 0 ? part / whole : undefined);

// The processor modes as the monitor splits them: kernel time without idle, interrupt and DPC
// time, so that the five add up to the processor's time and a sum over the modes other than idle
// is the busy time.
const MODES = ['user', 'kernel', 'interrupt', 'dpc', 'idle'];

function perMode(p, modes) {
  return MODES.map((mode) => ({ labels: { cpu: p.cpu, mode }, value: modes[mode] }));
}

// The exporter's own entry in a sample.
function ownProcess(sample) {
  return sample.processes.find((p) => p.pid === process.pid);
}

function ownFigure(value) {
  return (r) => {
    const p = ownProcess(r.sample);
    return p ? one(value(p)) : [];
  };
}

// The processes chosen for per-process figures: the `top` busiest over the interval since the
// previous reading, and those whose name matches `name`.
function chosenProcesses(sample, { top, name }) {
  const chosen = new Set();
  if (top) {
    const busiest = sample.processes
      .filter((p) => p.cpuUsage !== undefined)
      .sort((a, b) => b.cpuUsage - a.cpuUsage || a.pid - b.pid);
    for (const p of busiest.slice(0, top)) chosen.add(p);
  }
  if (name) for (const p of sample.processes) if (name.test(p.name)) chosen.add(p);
  return [...chosen].sort((a, b) => a.pid - b.pid);
}

function chosenFigure(value) {
  return (r, choice) => chosenProcesses(r.sample, choice).map((p) => ({ labels: { process: p.name, pid: p.pid }, value: value(p) }));
}

// Two figures of each item of a list, told apart by `direction`; `labelsOf` gives an item's other labels.
function directed(list, labelsOf, [first, firstField], [second, secondField]) {
  return (r) =>
    r.sample[list].flatMap((item) => [
      { labels: { ...labelsOf(item), direction: first }, value: item[firstField] },
      { labels: { ...labelsOf(item), direction: second }, value: item[secondField] },
    ]);
}
const diskLabels = (d) => ({ disk: d.name });

const volumeLabels = (v) => ({ volume: v.mount, fileSystem: v.fileSystem });
function perVolume(value) {
  return (r) => r.sample.volumes.map((v) => ({ labels: volumeLabels(v), value: value(v) }));
}

// Every interface the monitor lists, once each (it never lists Windows' filter-module rows), with
// its kind (physical, virtual, tunnel, loopback): the machine's traffic is the sum over the
// physical ones, since a virtual adapter's or a tunnel's traffic crosses a physical one as well.
const interfaceLabels = (n) => ({ interface: n.name, kind: n.kind });
const perInterface = (value) => (r) => r.sample.interfaces.map((n) => ({ labels: interfaceLabels(n), value: value(n) }));
const perGpu = (value) => (r) => r.sample.gpus.map((g, i) => ({ labels: { gpu: i }, value: value(g) }));
const memory = (field) => (r) => one(r.sample.memory[field]);

// The states a service can be in, in the service manager's order: each service has a point of 1
// for its state and of 0 for the others, so that a change shows in one series without a gap.
const SERVICE_STATES = ['stopped', 'startPending', 'stopPending', 'running', 'continuePending', 'pausePending', 'paused'];

// Per-process GPU figures for the busiest few processes only, so that a machine with many GPU
// clients keeps a bounded number of series: by their busiest engine's share of the interval, then
// by dedicated memory, then by pid; each labelled with its adapter and its name in the process list.
const GPU_PROCESS_TOP = 10;
function busiestGpuProcesses(sample) {
  const rows = sample.gpuProcesses || [];
  const names = new Map(sample.processes.map((p) => [p.pid, p.name]));
  return [...rows]
    .sort((a, b) => (b.usage ?? -1) - (a.usage ?? -1) || (b.dedicatedBytes ?? -1) - (a.dedicatedBytes ?? -1) || a.pid - b.pid)
    .slice(0, GPU_PROCESS_TOP)
    .map((row) => ({ row, labels: { pid: row.pid, process: names.get(row.pid) ?? '', adapter: row.adapter } }));
}
const perGpuProcess = (value) => (r) => busiestGpuProcesses(r.sample).map(({ row, labels }) => ({ labels, value: value(row) }));

// Milliwatt-hours in joules, milliwatts in watts, millivolts in volts.
const joulesFromMilliwattHours = (mWh) => (mWh === undefined ? undefined : mWh * 3.6);
const fromMilli = (value) => (value === undefined ? undefined : value / 1000);
const batteries = (r) => (r.sample.power ? r.sample.power.batteries : []);
const perBattery = (value) => (r) => batteries(r).map((b) => ({ labels: { battery: b.name }, value: value(b) }));
const power = (value) => (r) => (r.sample.power ? one(value(r.sample.power)) : []);

// Each figure: the sources of the reading it needs (r.sample, r.host, r.cpu, r.connections,
// r.services), the parts of the sample it reads (norvane/monitor's part names; none for a figure
// of the sample's time alone or of another source), whether it is cumulative, and its points
// { labels, value } (`choice`: the processes chosen, { top, name }).
const FIGURES = {
  host: {
    sources: ['host'],
    points: ({ host: h }) => one(1, { hostName: h.hostName, osVersion: `${h.osName} ${h.osVersion}`, arch: h.arch }),
  },
  bootTime: { sources: ['host'], points: (r) => one(seconds(r.host.bootTime)) },
  uptime: { sources: ['sample', 'host'], points: (r) => one((r.sample.time.getTime() - r.host.bootTime.getTime()) / 1000) },
  cpuModel: { sources: ['cpu'], points: (r) => one(1, { model: r.cpu.modelName }) },
  physicalCores: { sources: ['cpu'], points: (r) => one(known(r.cpu.physicalCores)) },
  // Of the first logical processor, read once.
  frequency: { sources: ['cpu'], points: (r) => one(known(r.cpu.frequency) && hertzFromGHz(r.cpu.frequency), { cpu: 0 }) },
  logicalProcessors: { sources: ['sample'], parts: ['cpu'], points: (r) => one(known(r.sample.cpu.processors.length)) },
  cpuSeconds: { sources: ['sample'], parts: ['cpu'], cumulative: true, points: (r) => r.sample.cpu.processors.flatMap((p) => perMode(p, p.seconds)) },
  // Shares of the interval; none in a sample without one (the first of a monitor).
  cpuShare: {
    sources: ['sample'], parts: ['cpu'],
    points: (r) =>
      r.sample.cpu.processors.flatMap((p) =>
        p.usage === undefined || !p.modes ? [] : perMode(p, p.modes).map((f) => ({ ...f, value: ratioFromPercent(f.value) })),
      ),
  },

  memoryTotal: { sources: ['sample'], parts: ['memory'], points: memory('total') },
  memoryAvailable: { sources: ['sample'], parts: ['memory'], points: memory('available') },
  memoryCommitted: { sources: ['sample'], parts: ['memory'], points: memory('commitTotal') },
  memoryCommitLimit: { sources: ['sample'], parts: ['memory'], points: memory('commitLimit') },
  swapTotal: { sources: ['sample'], parts: ['memory'], points: memory('swapTotal') },
  swapFree: { sources: ['sample'], parts: ['memory'], points: memory('swapFree') },
  // Physical memory used and free (free: available to programs, free and standby).
  memoryStates: {
    sources: ['sample'], parts: ['memory'],
    points: ({ sample: { memory: m } }) => [
      { labels: { state: 'used' }, value: m.total - m.available },
      { labels: { state: 'free' }, value: m.available },
    ],
  },
  memoryShares: {
    sources: ['sample'], parts: ['memory'],
    points: ({ sample: { memory: m } }) => [
      { labels: { state: 'used' }, value: share(m.total - m.available, m.total) },
      { labels: { state: 'free' }, value: share(m.available, m.total) },
    ],
  },
  swapStates: {
    sources: ['sample'], parts: ['memory'],
    points: ({ sample: { memory: m } }) => [
      { labels: { state: 'used' }, value: m.swapUsed },
      { labels: { state: 'free' }, value: m.swapFree },
    ],
  },
  swapShares: {
    sources: ['sample'], parts: ['memory'],
    points: ({ sample: { memory: m } }) => [
      { labels: { state: 'used' }, value: share(m.swapUsed, m.swapTotal) },
      { labels: { state: 'free' }, value: share(m.swapFree, m.swapTotal) },
    ],
  },

  volume: {
    sources: ['sample'], parts: ['volumes'],
    points: (r) => r.sample.volumes.map((v) => ({ labels: { ...volumeLabels(v), label: v.label }, value: 1 })),
  },
  volumeSize: { sources: ['sample'], parts: ['volumes'], points: perVolume((v) => v.totalBytes) },
  volumeFree: { sources: ['sample'], parts: ['volumes'], points: perVolume((v) => v.freeBytes) },
  volumeAvailable: { sources: ['sample'], parts: ['volumes'], points: perVolume((v) => v.availableBytes) },
  // The space of a volume: used, free to this process, and free but reserved from it (quotas);
  // they add up to its size.
  volumeStates: {
    sources: ['sample'], parts: ['volumes'],
    points: (r) =>
      r.sample.volumes.flatMap((v) => [
        { labels: { ...volumeLabels(v), state: 'used' }, value: v.totalBytes - v.freeBytes },
        { labels: { ...volumeLabels(v), state: 'free' }, value: v.availableBytes },
        { labels: { ...volumeLabels(v), state: 'reserved' }, value: v.freeBytes - v.availableBytes },
      ]),
  },
  volumeUsedShare: { sources: ['sample'], parts: ['volumes'], points: perVolume((v) => share(v.totalBytes - v.freeBytes, v.totalBytes)) },

  diskBytes: { sources: ['sample'], parts: ['disks'], cumulative: true, points: directed('disks', diskLabels, ['read', 'readBytes'], ['write', 'writtenBytes']) },
  diskOperations: { sources: ['sample'], parts: ['disks'], cumulative: true, points: directed('disks', diskLabels, ['read', 'reads'], ['write', 'writes']) },
  diskBusySeconds: {
    sources: ['sample'], parts: ['disks'],
    cumulative: true,
    points: (r) => r.sample.disks.map((d) => ({ labels: { disk: d.name }, value: d.busySeconds })),
  },

  networkBytes: { sources: ['sample'], parts: ['interfaces'], cumulative: true, points: directed('interfaces', interfaceLabels, ['receive', 'receivedBytes'], ['transmit', 'sentBytes']) },
  networkPackets: { sources: ['sample'], parts: ['interfaces'], cumulative: true, points: directed('interfaces', interfaceLabels, ['receive', 'receivedPackets'], ['transmit', 'sentPackets']) },
  networkErrors: { sources: ['sample'], parts: ['interfaces'], cumulative: true, points: directed('interfaces', interfaceLabels, ['receive', 'receiveErrors'], ['transmit', 'sendErrors']) },
  networkDrops: { sources: ['sample'], parts: ['interfaces'], cumulative: true, points: directed('interfaces', interfaceLabels, ['receive', 'receiveDrops'], ['transmit', 'sendDrops']) },
  networkUp: { sources: ['sample'], parts: ['interfaces'], points: perInterface((n) => (n.up ? 1 : 0)) },
  // The link speed is given in bits per second.
  networkSpeed: { sources: ['sample'], parts: ['interfaces'], points: perInterface((n) => n.linkSpeed && n.linkSpeed / 8) },

  gpu: { sources: ['sample'], parts: ['gpus'], points: (r) => r.sample.gpus.map((g, i) => ({ labels: { gpu: i, name: g.name }, value: 1 })) },
  gpuMemoryTotal: { sources: ['sample'], parts: ['gpus'], points: perGpu((g) => g.memoryTotal) },
  gpuMemoryUsed: { sources: ['sample'], parts: ['gpus'], points: perGpu((g) => g.memoryUsed) },
  gpuBusyShare: { sources: ['sample'], parts: ['gpus'], points: perGpu((g) => (g.usage !== undefined ? ratioFromPercent(g.usage) : undefined)) },

  // One process's use of one adapter, for the busiest few (GPU_PROCESS_TOP).
  gpuProcessSeconds: { sources: ['sample'], parts: ['gpuProcesses', 'processes'], cumulative: true, points: perGpuProcess((p) => p.engineSeconds) },
  gpuProcessBusyShare: { sources: ['sample'], parts: ['gpuProcesses', 'processes'], points: perGpuProcess((p) => (p.usage !== undefined ? ratioFromPercent(p.usage) : undefined)) },
  gpuProcessMemory: {
    sources: ['sample'], parts: ['gpuProcesses', 'processes'],
    points: (r) =>
      busiestGpuProcesses(r.sample).flatMap(({ row, labels }) => [
        { labels: { ...labels, type: 'dedicated' }, value: row.dedicatedBytes },
        { labels: { ...labels, type: 'shared' }, value: row.sharedBytes },
      ]),
  },

  // Degrees Celsius of each thermal zone and GPU.
  temperature: {
    sources: ['sample'], parts: ['temperatures'],
    points: (r) => (r.sample.temperatures || []).map((t) => ({ labels: { sensor: t.name, source: t.source }, value: t.celsius })),
  },

  powerOnBattery: { sources: ['sample'], parts: ['power'], points: power((p) => (p.onBattery === undefined ? undefined : p.onBattery ? 1 : 0)) },
  batteryCharge: { sources: ['sample'], parts: ['power'], points: power((p) => (p.percent !== undefined ? ratioFromPercent(p.percent) : undefined)) },
  batteryTimeLeft: { sources: ['sample'], parts: ['power'], points: power((p) => p.remainingSeconds) },
  // A battery's energy: as designed, at full charge now, and left.
  batteryEnergy: {
    sources: ['sample'], parts: ['power'],
    points: (r) =>
      batteries(r).flatMap((b) => [
        { labels: { battery: b.name, state: 'design' }, value: joulesFromMilliwattHours(b.designCapacity) },
        { labels: { battery: b.name, state: 'full' }, value: joulesFromMilliwattHours(b.fullCapacity) },
        { labels: { battery: b.name, state: 'remaining' }, value: joulesFromMilliwattHours(b.remainingCapacity) },
      ]),
  },
  // Watts into the battery, negative while it discharges.
  batteryRate: { sources: ['sample'], parts: ['power'], points: perBattery((b) => fromMilli(b.rate)) },
  batteryVoltage: { sources: ['sample'], parts: ['power'], points: perBattery((b) => fromMilli(b.voltage)) },

  // The exporter's own process.
  processCpuSeconds: { sources: ['sample'], parts: ['processes'], cumulative: true, points: ownFigure((p) => p.userSeconds + p.kernelSeconds) },
  processModeSeconds: {
    sources: ['sample'], parts: ['processes'],
    cumulative: true,
    points: (r) => {
      const p = ownProcess(r.sample);
      return p ? [{ labels: { mode: 'user' }, value: p.userSeconds }, { labels: { mode: 'kernel' }, value: p.kernelSeconds }] : [];
    },
  },
  processResidentMemory: { sources: ['sample'], parts: ['processes'], points: ownFigure((p) => p.workingSet) },
  processPrivateMemory: { sources: ['sample'], parts: ['processes'], points: ownFigure((p) => p.privateBytes) },
  processStartTime: { sources: ['sample'], parts: ['processes'], points: ownFigure((p) => seconds(p.startTime)) },
  processThreads: { sources: ['sample'], parts: ['processes'], points: ownFigure((p) => p.threads) },
  processHandles: { sources: ['sample'], parts: ['processes'], points: ownFigure((p) => p.handles) },

  // The TCP connections in each state, every state of the tables given (0 included); none where
  // no TCP table could be had.
  tcpConnections: {
    sources: ['connections'],
    points: (r) => Object.entries(r.connections.tcpStates || {}).map(([state, value]) => ({ labels: { state }, value })),
  },
  // The Win32 services of the service manager: one point each, with its names and start type.
  service: {
    sources: ['services'],
    points: (r) => r.services.map((s) => ({ labels: { service: s.name, displayName: s.displayName, startType: s.startType }, value: 1 })),
  },
  serviceState: {
    sources: ['services'],
    points: (r) =>
      r.services
        .filter((s) => s.state !== undefined)
        .flatMap((s) => SERVICE_STATES.map((state) => ({ labels: { service: s.name, startType: s.startType, state }, value: s.state === state ? 1 : 0 }))),
  },

  // The chosen processes, labelled by name and pid.
  chosenCpuSeconds: { sources: ['sample'], parts: ['processes'], cumulative: true, points: chosenFigure((p) => p.userSeconds + p.kernelSeconds) },
  chosenResidentMemory: { sources: ['sample'], parts: ['processes'], points: chosenFigure((p) => p.workingSet) },
};

// The valid points of figure `name` in reading `r`. Throws where the reading lacks the records the
// figure reads (a record of another shape): the exporter decides what fails with it.
function figures(name, r, choice) {
  const figure = FIGURES[name];
  return figure.points(r, choice).filter(({ value }) => Number.isFinite(value) && !(figure.cumulative && value < 0));
}

const sourcesOf = (name) => FIGURES[name].sources;

// The sample parts the figures read, each once, in the order the figures first name them: what an
// exporter's monitor is made for, so that a sample makes only the platform calls its figures need.
function partsOf(names) {
  return [...new Set(names.flatMap((name) => FIGURES[name].parts || []))];
}

module.exports = { FIGURES, SERVICE_STATES, figures, sourcesOf, partsOf, GPU_PROCESS_TOP };

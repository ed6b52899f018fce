// Prometheus metrics of this machine, for prom-client registries.
//
//   const { Registry } = require('prom-client');
//   const { registerMetrics } = require('norvane/prometheus');
//   const registry = new Registry();
//   registerMetrics(registry);              // gauges named norvane_...
//   registerMetrics(registry, { api });     // collecting through another Promise API (tests)
//   await registry.metrics();               // one collection pass per scrape
//
// Every gauge is filled when the registry is read: the first gauge read starts one collection
// pass through the Promise API (so the windowed calls never block the event loop) and every gauge
// read while that pass runs, in the same scrape or in another one that arrives meanwhile, waits
// for the same pass. Figures are in base units (bytes, seconds, hertz, ratios 0-1). A figure that
// cannot be had is left out rather than exported as 0: no GPU, no swap, a call that failed, a clock
// or a core count the system did not give.
'use strict';
const { bytesFromKiB, bytesFromMB, bytesFromGiB, ratioFromPercent, hertzFromGHz } = require('./units.js');

// prom-client is an optional peer: only this module needs it.
function loadPromClient() {
  try {
    return require('prom-client');
  } catch (cause) {
    if (cause && cause.code === 'MODULE_NOT_FOUND' && String(cause.message).includes("'prom-client'")) {
      const error = new Error('norvane/prometheus needs prom-client: install it with `npm install prom-client`', {
        cause,
      });
      error.code = 'ERR_NORVANE_PROM_CLIENT_MISSING';
      throw error;
    }
    throw cause;
  }
}

// The calls of one pass. getCurrentNetwork is not among them: it would add its 100 ms window to
// every scrape for a figure the interface counters already give.
const PASS_CALLS = [
  'getHostInfo',
  'getCpuInfo',
  'getMemoryInfo',
  'getDiskInfo',
  'getNetworkInfo',
  'getGpuInfo',
  'getCurrentProcessInfo',
];

function one(value) {
  return [{ labels: {}, value }];
}

// A count or a clock of 0 is what the collectors give when the system did not answer.
function known(value) {
  return value > 0 ? value : undefined;
}

// Each entry: the name after the prefix, its one-line help, its labels, and the samples it takes
// from the records of one pass (r.<call> is the record, or undefined when that call failed).
const METRICS = [
  {
    name: 'host_boot_time_seconds',
    help: 'Time the host started, in seconds since 1970-01-01 UTC.',
    samples: (r) => (r.getHostInfo ? one(r.getHostInfo.bootTime.getTime() / 1000) : []),
  },
  {
    name: 'host_uptime_seconds',
    help: 'Time since the host started, in seconds.',
    samples: (r) => (r.getHostInfo ? one(r.getHostInfo.uptime) : []),
  },
  {
    name: 'cpu_usage_ratio',
    help: 'Share of the time all processors were busy over a 200 ms window during the scrape (0-1).',
    samples: (r) => (r.getCpuInfo ? one(ratioFromPercent(r.getCpuInfo.usage)) : []),
  },
  {
    name: 'cpu_logical_cores',
    help: 'Number of logical processors.',
    samples: (r) => (r.getCpuInfo ? one(known(r.getCpuInfo.logicalCores)) : []),
  },
  {
    name: 'cpu_physical_cores',
    help: 'Number of physical processor cores.',
    samples: (r) => (r.getCpuInfo ? one(known(r.getCpuInfo.physicalCores)) : []),
  },
  {
    name: 'cpu_frequency_hertz',
    help: 'Current clock of the first logical processor, in hertz.',
    samples: (r) => (r.getCpuInfo && known(r.getCpuInfo.frequency) ? one(hertzFromGHz(r.getCpuInfo.frequency)) : []),
  },
  ...['total', 'used', 'free'].map((field) => ({
    name: `memory_${field}_bytes`,
    help: {
      total: 'Physical memory installed, in bytes (whole MiB, rounded down).',
      used: 'Physical memory in use (installed minus available), in bytes (whole MiB, rounded down).',
      free: 'Physical memory available to programs, in bytes (whole MiB, rounded down).',
    }[field],
    // A total of 0 means the memory status could not be read, and then none of the figures was.
    samples: (r) => (r.getMemoryInfo && r.getMemoryInfo.total > 0 ? one(bytesFromMB(r.getMemoryInfo[field])) : []),
  })),
  ...['Total', 'Used', 'Free'].map((field) => ({
    name: `swap_${field.toLowerCase()}_bytes`,
    help: {
      Total: 'Swap (page file) size: the commit limit beyond physical memory, in bytes (whole MiB, rounded down).',
      Used: 'Swap in use: the commit charge beyond physical memory, in bytes (whole MiB, rounded down).',
      Free: 'Swap size minus swap in use, in bytes (whole MiB).',
    }[field],
    // Present only on a system with swap.
    samples: (r) =>
      r.getMemoryInfo && r.getMemoryInfo[`swap${field}`] !== undefined
        ? one(bytesFromMB(r.getMemoryInfo[`swap${field}`]))
        : [],
  })),
  ...[
    ['size', 'totalSpace', 'Size of the volume, in bytes (whole GiB, rounded down).'],
    ['used', 'usedSpace', 'Space in use on the volume, in bytes (whole GiB, rounded down).'],
    ['free', 'freeSpace', 'Space free on the volume, in bytes (whole GiB, rounded down).'],
  ].map(([what, field, help]) => ({
    name: `volume_${what}_bytes`,
    help,
    labelNames: ['mount', 'name'],
    samples: (r) =>
      r.getDiskInfo
        ? r.getDiskInfo.disks.map((d) => ({ labels: { mount: d.mount, name: d.name }, value: bytesFromGiB(d[field]) }))
        : [],
  })),
  {
    name: 'disk_read_bytes',
    help: 'Bytes read by all processes between two samples taken one right after the other during the scrape (an amount, not a rate).',
    samples: (r) => (r.getDiskInfo ? one(bytesFromKiB(r.getDiskInfo.readSpeed)) : []),
  },
  {
    name: 'disk_written_bytes',
    help: 'Bytes written by all processes between two samples taken one right after the other during the scrape (an amount, not a rate).',
    samples: (r) => (r.getDiskInfo ? one(bytesFromKiB(r.getDiskInfo.writeSpeed)) : []),
  },
  // The records name the interface's received traffic `upload` and its sent traffic `download`.
  {
    name: 'network_received_bytes',
    help: 'Bytes the interface received since its counters started; a counter (only grows until the counters restart), use rate().',
    labelNames: ['interface'],
    samples: (r) =>
      r.getNetworkInfo
        ? r.getNetworkInfo.map((n) => ({ labels: { interface: n.name }, value: bytesFromKiB(n.upload) }))
        : [],
  },
  {
    name: 'network_sent_bytes',
    help: 'Bytes the interface sent since its counters started; a counter (only grows until the counters restart), use rate().',
    labelNames: ['interface'],
    samples: (r) =>
      r.getNetworkInfo
        ? r.getNetworkInfo.map((n) => ({ labels: { interface: n.name }, value: bytesFromKiB(n.download) }))
        : [],
  },
  {
    name: 'gpu_memory_used_bytes',
    help: 'Memory of the graphics adapter in use, in bytes.',
    labelNames: ['model'],
    samples: (r) => (r.getGpuInfo ? [{ labels: { model: r.getGpuInfo.model }, value: bytesFromMB(r.getGpuInfo.memoryUsed) }] : []),
  },
  {
    name: 'gpu_memory_total_bytes',
    help: 'Memory of the graphics adapter, in bytes.',
    labelNames: ['model'],
    samples: (r) =>
      r.getGpuInfo ? [{ labels: { model: r.getGpuInfo.model }, value: bytesFromMB(r.getGpuInfo.memoryTotal) }] : [],
  },
  {
    name: 'gpu_usage_ratio',
    help: 'Share of the time the graphics adapter was busy (0-1).',
    labelNames: ['model'],
    samples: (r) =>
      r.getGpuInfo ? [{ labels: { model: r.getGpuInfo.model }, value: ratioFromPercent(r.getGpuInfo.usage) }] : [],
  },
  {
    // The record gives the share of one logical processor; divided by their number it is a share
    // of the whole machine, comparable with the CPU usage ratio.
    name: 'process_cpu_ratio',
    help: 'Share of all logical processors this process used over a 200 ms window during the scrape (0-1).',
    samples: (r) => {
      const p = r.getCurrentProcessInfo;
      const cores = r.getCpuInfo && known(r.getCpuInfo.logicalCores);
      return p && p.cpuUsage !== undefined && cores ? one(ratioFromPercent(p.cpuUsage) / cores) : [];
    },
  },
  {
    name: 'process_resident_memory_bytes',
    help: 'Working set (resident memory) of this process, in bytes.',
    // A process that could not be found has the name "Unknown" and no figures of its own.
    samples: (r) => {
      const p = r.getCurrentProcessInfo;
      return p && p.cpuUsage !== undefined ? one(bytesFromMB(p.usedMemory)) : [];
    },
  },
];

function invalid(message) {
  const error = new TypeError(message);
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

function registerMetrics(registry, options = {}) {
  if (!registry || typeof registry.registerMetric !== 'function') {
    throw invalid('registerMetrics: the first argument must be a prom-client Registry');
  }
  const { prefix = 'norvane_', api } = options || {};
  if (typeof prefix !== 'string') {
    throw invalid('registerMetrics: `prefix` must be a string');
  }
  if (api !== undefined && (api === null || typeof api !== 'object')) {
    throw invalid('registerMetrics: `api` must be the Promise API (norvane/promises) or a stand-in of it');
  }
  const { Gauge } = loadPromClient();
  const promises = api || require('./promises.js');

  let running = null;
  function collectionPass() {
    if (!running) {
      running = Promise.allSettled(PASS_CALLS.map((call) => promises[call]())).then((results) => {
        running = null;
        const records = {};
        results.forEach((result, i) => {
          if (result.status === 'fulfilled') records[PASS_CALLS[i]] = result.value;
        });
        return records;
      });
    }
    return running;
  }

  for (const metric of METRICS) {
    const labelled = metric.labelNames !== undefined;
    new Gauge({
      name: prefix + metric.name,
      help: metric.help,
      labelNames: metric.labelNames || [],
      registers: [registry],
      async collect() {
        const samples = metric.samples(await collectionPass());
        this.reset();
        // An unlabelled gauge comes back from reset() with a 0 of its own; no figure, no series.
        if (!labelled) this.remove();
        for (const { labels, value } of samples) {
          if (Number.isFinite(value)) this.set(labels, value);
        }
      },
    });
  }
}

module.exports = { registerMetrics };

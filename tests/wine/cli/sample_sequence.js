// A sequence of monitor samples for the suites of `norvane top` and the live page, samples of the
// monitor's shape whose figures follow from their number, so that a test knows what each one
// says. `sampleAt(n)` is the n-th sample (from 1); `createMonitor()` gives a monitor whose
// sample() returns the next one and records the calls.
'use strict';

const GiB = 2 ** 30;

// The processes of every sample: a few ordinary ones, one using the most CPU, one the most
// memory, and one whose name is markup that a page must show as text.
const PROCESSES = [
  { pid: 4, name: 'System', cpu: 0.5, mem: 1, threads: 140, handles: 3000 },
  { pid: 388, name: 'svchost.exe', cpu: 1.5, mem: 40, threads: 12, handles: 600 },
  { pid: 1200, name: 'busy-loop.exe', cpu: 97, mem: 20, threads: 1, handles: 40 },
  { pid: 2048, name: 'memory-hog.exe', cpu: 3, mem: 3000, threads: 30, handles: 250 },
  { pid: 3100, name: '<img src=x onerror="document.title=\'pwned\'">', cpu: 2, mem: 10, threads: 2, handles: 20 },
  { pid: 5000, name: 'explorer.exe', cpu: 0, mem: 90, threads: 50, handles: 1500 },
];

// An interface after n seconds at `received` and `sent` bytes a second.
function netAt(n, name, index, kind, received, sent) {
  return {
    name,
    index,
    up: true,
    kind,
    receivedBytes: received * n,
    sentBytes: sent * n,
    receivedPackets: 10 * n,
    sentPackets: 5 * n,
    receiveErrors: 0,
    sendErrors: 0,
    receiveDrops: 0,
    sendDrops: 0,
    receivedBytesPerSecond: received,
    sentBytesPerSecond: sent,
    receivedPacketsPerSecond: 10,
    sentPacketsPerSecond: 5,
  };
}

// `groups` lists the processor groups' sizes, numbered as Windows does (64 a group); by default one
// group of `processors`.
function sampleAt(n, { processors = 4, groups = [processors], start = Date.UTC(2026, 11, 21, 6, 0, 0) } = {}) {
  const cpu = 10 + ((n * 7) % 80);
  const processes = PROCESSES.map((p) => ({
    pid: p.pid,
    parentPid: 1,
    name: p.name,
    startTime: new Date(start - 3600e3),
    cpuUsage: p.cpu + (n % 3),
    userSeconds: 10 * n,
    kernelSeconds: 2 * n,
    workingSet: p.mem * 2 ** 20 + n * 4096,
    privateBytes: p.mem * 2 ** 20,
    handles: p.handles,
    threads: p.threads,
    readBytes: 1000 * n,
    writeBytes: 500 * n,
    readBytesPerSecond: 1000,
    writeBytesPerSecond: 500,
  }));
  return {
    time: new Date(start + n * 1000),
    interval: 1,
    cpu: {
      usage: cpu,
      modes: { user: cpu * 0.75, kernel: cpu * 0.25, interrupt: 0, dpc: 0, idle: 100 - cpu },
      seconds: { user: n, kernel: n / 2, interrupt: 0, dpc: 0, idle: n * 3 },
      processors: groups.flatMap((size, group) => Array.from({ length: size }, (_, number) => [group, number])).map(([group, number], i) => ({
        cpu: group * 64 + number,
        group,
        number,
        usage: (cpu + i * 10) % 101,
        modes: { user: 0, kernel: 0, interrupt: 0, dpc: 0, idle: 0 },
        seconds: { user: 0, kernel: 0, interrupt: 0, dpc: 0, idle: 0 },
      })),
    },
    memory: {
      total: 16 * GiB,
      available: 16 * GiB - (4 + (n % 4)) * GiB,
      used: (4 + (n % 4)) * GiB,
      commitTotal: 6 * GiB,
      commitLimit: 20 * GiB,
    },
    processes,
    // As Windows lists them past its filter rows: the adapter, the host's virtual adapter on a
    // Hyper-V switch over it (its traffic crosses the adapter too), Teredo and loopback.
    interfaces: [
      netAt(n, 'Ethernet', 3, 'physical', 1e6, 5e5),
      netAt(n, 'vEthernet (External)', 22, 'virtual', 8e5, 4e5),
      netAt(n, 'Teredo Tunneling Pseudo-Interface', 16, 'tunnel', 1e3, 1e3),
      netAt(n, 'Loopback Pseudo-Interface 1', 1, 'loopback', 0, 0),
    ],
    network: { interfaces: 1, receivedBytes: 1e6 * n, sentBytes: 5e5 * n, receivedBytesPerSecond: 1e6, sentBytesPerSecond: 5e5 },
    disks: [{ name: 'PhysicalDrive0', readBytes: 2e6 * n, writtenBytes: 1e6 * n, reads: n, writes: n, readBytesPerSecond: 2e6, writeBytesPerSecond: 1e6 }],
    volumes: [{ mount: 'C:\\', label: 'System', fileSystem: 'NTFS', totalBytes: 250 * GiB, freeBytes: 100 * GiB, availableBytes: 100 * GiB }],
    gpus: [],
  };
}

function createMonitor(options = {}) {
  const calls = { sample: 0, close: 0 };
  let n = 0;
  let closed = false;
  const monitor = {
    calls,
    async sample() {
      if (closed) {
        const error = new Error('the monitor is closed');
        error.code = 'ERR_NORVANE_MONITOR_CLOSED';
        throw error;
      }
      calls.sample += 1;
      n += 1;
      return sampleAt(n, options);
    },
    close() {
      calls.close += 1;
      closed = true;
    },
  };
  return monitor;
}

module.exports = { PROCESSES, sampleAt, createMonitor };

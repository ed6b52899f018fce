// Stand-ins of what the metric exporters read: a monitor whose samples are fixed figures of a
// machine with everything Wine lacks (two processor groups' worth of numbering, swap, disks with
// transfer counters, a link speed, two adapters), and a Promise API with fixed host and CPU
// records. Every call is counted.
'use strict';

const GiB = 2 ** 30;
const MiB = 2 ** 20;

// One processor's seconds (or shares) per mode, split as the monitor splits them: kernel time
// without idle, interrupt and DPC time.
function seconds(user, kernel, interrupt, dpc, idle) {
  return { user, kernel, interrupt, dpc, idle };
}

function sampleOf(overrides = {}) {
  const base = {
    time: new Date('2026-12-21T06:00:00Z'),
    interval: 1,
    cpu: {
      usage: 25,
      modes: { user: 15, kernel: 9, interrupt: 0.5, dpc: 0.5, idle: 75 },
      seconds: seconds(150, 110, 6, 4, 730),
      processors: [
        { cpu: 0, group: 0, number: 0, usage: 30, modes: seconds(20, 8, 1, 1, 70), seconds: seconds(100, 62, 5, 3, 330) },
        { cpu: 64, group: 1, number: 0, usage: 20, modes: seconds(10, 10, 0, 0, 80), seconds: seconds(50, 48, 1, 1, 400) },
      ],
    },
    memory: {
      total: 16 * GiB,
      available: 6 * GiB + 12345,
      used: 10 * GiB - 12345,
      commitTotal: 12 * GiB + 4096,
      commitLimit: 24 * GiB,
      swapTotal: 8 * GiB,
      swapUsed: 3 * GiB,
      swapFree: 5 * GiB,
    },
    processes: [
      {
        pid: process.pid,
        parentPid: 1,
        name: 'node.exe',
        startTime: new Date('2026-12-21T05:00:00.250Z'),
        cpuUsage: 2,
        userSeconds: 1.5,
        kernelSeconds: 0.25,
        workingSet: 100 * MiB + 4096,
        privateBytes: 80 * MiB,
        handles: 210,
        threads: 11,
      },
      {
        pid: 4000001,
        parentPid: 1,
        name: 'busy.exe',
        startTime: new Date('2026-12-21T04:00:00Z'),
        cpuUsage: 95,
        userSeconds: 300,
        kernelSeconds: 12,
        workingSet: 50 * MiB,
        privateBytes: 40 * MiB,
        handles: 90,
        threads: 4,
      },
      {
        pid: 4000002,
        parentPid: 1,
        name: 'idle.exe',
        startTime: new Date('2026-12-21T04:00:00Z'),
        cpuUsage: 0,
        userSeconds: 1,
        kernelSeconds: 1,
        workingSet: 5 * MiB,
        privateBytes: 4 * MiB,
        handles: 20,
        threads: 1,
      },
    ],
    interfaces: [
      {
        name: 'Ethernet',
        index: 3,
        up: true,
        kind: 'physical',
        linkSpeed: 1e9,
        receivedBytes: 5 * GiB + 1,
        sentBytes: 1 * GiB + 2,
        receivedPackets: 4000000,
        sentPackets: 1000000,
        receiveErrors: 3,
        sendErrors: 0,
        receiveDrops: 7,
        sendDrops: 1,
      },
      {
        name: 'Wi-Fi "2"',
        index: 9,
        up: false,
        kind: 'physical',
        receivedBytes: 0,
        sentBytes: 0,
        receivedPackets: 0,
        sentPackets: 0,
        receiveErrors: 0,
        sendErrors: 0,
        receiveDrops: 0,
        sendDrops: 0,
      },
    ],
    disks: [
      { name: 'PhysicalDrive0', readBytes: 7 * GiB, writtenBytes: 3 * GiB, reads: 90000, writes: 40000, busySeconds: 321.5 },
    ],
    volumes: [
      { mount: 'C:', label: 'System', fileSystem: 'NTFS', totalBytes: 255 * GiB + 4096, freeBytes: 966367642, availableBytes: 0.75 * GiB },
      { mount: 'D:\\Data', totalBytes: 3 * GiB, freeBytes: 1.75 * GiB, availableBytes: 1.75 * GiB },
    ],
    gpus: [
      { name: 'Test GPU 4000', memoryTotal: 8 * GiB, memoryUsed: 1294529987, usage: 12, temperature: 64 },
      { name: 'Basic Display' },
    ],
    // busy.exe, then eleven processes the process list does not name: the least busy of them is
    // beyond the exporters' ten.
    gpuProcesses: [
      { pid: 4000001, adapter: 'Test GPU 4000', engineSeconds: 12.5, usage: 40, dedicatedBytes: 256 * MiB, sharedBytes: 16 * MiB },
      ...Array.from({ length: 11 }, (_, i) => ({ pid: 9000 + i, adapter: 'Test GPU 4000', engineSeconds: i, usage: i, dedicatedBytes: 1024 * i })),
    ],
    temperatures: [
      { name: '\\_TZ.THM0', celsius: 41.5, source: 'thermalZone' },
      { name: 'Test GPU 4000', celsius: 64, source: 'gpu' },
    ],
    power: {
      onBattery: true,
      percent: 42,
      remainingSeconds: 4536,
      batteries: [
        { name: 'DELL 7FHR', designCapacity: 56000, fullCapacity: 51200, remainingCapacity: 23040, rate: -9500, voltage: 11400 },
        { name: 'Battery 1', voltage: 12000 },
      ],
    },
  };
  return { ...base, ...overrides };
}

// A monitor answering with `answer`: a sample, a function returning one (or a Promise), or an
// Error its sample() rejects with.
function standInMonitor(answer = sampleOf) {
  const calls = { sample: 0, close: 0 };
  return {
    calls,
    async sample() {
      calls.sample += 1;
      await new Promise((resolve) => setImmediate(resolve));
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer() : answer;
    },
    close() {
      calls.close += 1;
    },
  };
}

const HOST = {
  hostName: 'node-7',
  osName: 'Windows',
  osVersion: '11 (22631)',
  osType: 'windows',
  arch: 'x86_64',
  bootTime: new Date('2026-12-01T08:00:00Z'),
  uptime: 1728000,
};
const CPU = { modelName: 'Test CPU', physicalCores: 4, logicalCores: 8, frequency: Math.fround(3.6), usage: 37 };

const STATE_NAMES = ['closed', 'listen', 'synSent', 'synReceived', 'established', 'finWait1', 'finWait2', 'closeWait', 'closing', 'lastAck', 'timeWait', 'deleteTcb'];
const tcpRow = (state, localPort) => ({ family: 4, localAddress: '127.0.0.1', localPort, remoteAddress: '0.0.0.0', remotePort: 0, state, pid: 4000001 });
const CONNECTIONS = {
  tcp: [tcpRow('listen', 80), tcpRow('listen', 443), tcpRow('established', 50000), tcpRow('timeWait', 50001)],
  udp: [{ family: 6, localAddress: '::', localPort: 5353, pid: 4000001 }],
  tcpStates: Object.fromEntries(STATE_NAMES.map((s) => [s, { listen: 2, established: 1, timeWait: 1 }[s] || 0])),
};
const SERVICES = [
  { name: 'Dhcp', displayName: 'DHCP Client', state: 'running', startType: 'automatic', pid: 1312 },
  { name: 'Spooler', displayName: 'Print "Spooler"', state: 'stopped', startType: 'disabled' },
  { name: 'Winedevice1', displayName: 'Winedevice1', state: 'paused' },
];

// The records the exporters read through the API (host and CPU kept, the lists each reading),
// each answer a record, an Error, or a function.
function standInApi({ getHostInfo = HOST, getCpuInfo = CPU, getConnections = CONNECTIONS, getServices = SERVICES } = {}) {
  const calls = { getHostInfo: 0, getCpuInfo: 0, getConnections: 0, getServices: 0 };
  const answer = (name, value) => async () => {
    calls[name] += 1;
    await new Promise((resolve) => setImmediate(resolve));
    if (value instanceof Error) throw value;
    return typeof value === 'function' ? value() : value;
  };
  return {
    calls,
    getHostInfo: answer('getHostInfo', getHostInfo),
    getCpuInfo: answer('getCpuInfo', getCpuInfo),
    getConnections: answer('getConnections', getConnections),
    getServices: answer('getServices', getServices),
  };
}

module.exports = { GiB, MiB, HOST, CPU, CONNECTIONS, SERVICES, sampleOf, standInMonitor, standInApi };

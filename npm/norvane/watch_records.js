// The report's windowed figures under --watch, from a monitor sample. The functions that measure
// over a window of their own (getCpuInfo and the process functions over 200 ms, getCurrentNetwork
// over 100 ms, getDiskInfo's transfer between two immediate samples) would each describe a
// moment of their own and add their windows to every refresh; the monitor's sample covers exactly
// the time since the previous refresh. The records keep the functions' shapes, units and
// rounding, so that the report and the --json lines read them as they read the functions'.
'use strict';

// The groups with such figures; the others are read by their functions at every refresh.
const MEASURED_GROUPS = ['cpu', 'disk', 'network', 'process'];
// The functions whose records are made here instead of called each refresh (getCpuInfo is
// called once, for the model, cores and clock).
const WINDOWED = new Set(['getCpuInfo', 'getCurrentNetwork', 'getCurrentProcessInfo', 'getProcessInfo']);

const round2 = (x) => Math.round(x * 100) / 100;

// getCpuInfo's record with the load of the interval (whole percent, as the function gives it).
function cpuRecord(cpu, sample) {
  const usage = sample.cpu && sample.cpu.usage;
  return { ...cpu, usage: usage === undefined ? cpu.usage : Math.round(usage) };
}

// getProcessInfo's record for `pid` from the sample's process list; a process not in it is the
// function's "Unknown" record. A process new since the previous reading has no cpuUsage yet.
function processRecord(sample, pid, now) {
  const seconds = Math.floor(now.getTime() / 1000);
  const p = (sample.processes || []).find((entry) => entry.pid === pid);
  if (!p) return { pid, name: 'Unknown', startTime: 0, runTime: seconds, usedMemory: 0 };
  const startTime = p.startTime ? Math.floor(p.startTime.getTime() / 1000) : 0;
  const record = { pid, name: p.name, startTime, runTime: Math.max(0, seconds - startTime) };
  if (p.cpuUsage !== undefined) record.cpuUsage = round2(p.cpuUsage);
  const total = sample.memory && sample.memory.total;
  if (total > 0) record.memoryUsage = round2((p.workingSet / total) * 100);
  record.usedMemory = p.workingSet / 2 ** 20;
  return record;
}

// The names getCurrentNetwork never chooses.
function isLoopbackName(name) {
  return name.startsWith('lo') || name.startsWith('Loopback') || name.includes('loopback');
}

// getCurrentNetwork's record over the interval: of the connected interfaces (getNetworkInfo's
// records, which carry the addresses and MAC), the first that is not a loopback, has an IPv4
// address and carried traffic in the interval; else the first such interface with no traffic;
// else the function's fall-back. `upload` is the KiB it received, `download` the KiB it sent.
function currentNetworkRecord(interfaces, sample) {
  const candidates = interfaces.filter((n) => !isLoopbackName(n.name) && n.ipInfo.some((ip) => ip.ipAddress.includes('.')));
  const moved = (n) => {
    const counted = (sample.interfaces || []).find((i) => i.name === n.name);
    if (!counted) return [0, 0];
    // A rate times the interval is the difference of the counters it was computed from.
    return [counted.receivedBytesPerSecond, counted.sentBytesPerSecond].map((rate) => (rate === undefined ? 0 : rate * sample.interval));
  };
  const record = (n, [received, sent]) => ({ name: n.name, ipInfo: n.ipInfo, upload: round2(received / 1024), download: round2(sent / 1024), macAddr: n.macAddr });
  for (const n of candidates) {
    const bytes = moved(n);
    if (bytes[0] + bytes[1] > 0) return record(n, bytes);
  }
  if (candidates.length > 0) return record(candidates[0], [0, 0]);
  return { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' };
}

// getDiskInfo's record with its transfer over the interval: the whole KiB read and written by
// all processes, as the function counts them (a process without I/O figures counts nothing).
function diskRecord(disk, sample) {
  const moved = (key) => (sample.processes || []).reduce((sum, p) => sum + (p[key] === undefined ? 0 : p[key] * sample.interval), 0);
  return { ...disk, readSpeed: Math.round(moved('readBytesPerSecond') / 1024), writeSpeed: Math.round(moved('writeBytesPerSecond') / 1024) };
}

// The records of one refresh: `called` holds the records of the functions called this refresh
// (and getCpuInfo's of the first), `pid` is the process of getProcessInfo and `selfPid` that of
// getCurrentProcessInfo, `cpu` getCpuInfo's record, `now` the time of the refresh.
function watchedRecords(names, called, sample, { pid, selfPid = process.pid, cpu, now }) {
  const records = {};
  for (const name of names) {
    if (name === 'getCpuInfo') records[name] = cpuRecord(cpu, sample);
    else if (name === 'getCurrentProcessInfo') records[name] = processRecord(sample, selfPid, now);
    else if (name === 'getProcessInfo') records[name] = processRecord(sample, pid, now);
    else if (name === 'getCurrentNetwork') records[name] = currentNetworkRecord(called.getNetworkInfo || [], sample);
    else if (name === 'getDiskInfo') records[name] = diskRecord(called.getDiskInfo, sample);
    else records[name] = called[name];
  }
  return records;
}

// The interval as the report words it: "over 2.01 s".
function spanText(seconds) {
  return `${Number(seconds.toFixed(seconds < 10 ? 2 : 1))} s`;
}

module.exports = {
  MEASURED_GROUPS,
  WINDOWED,
  cpuRecord,
  processRecord,
  currentNetworkRecord,
  diskRecord,
  watchedRecords,
  isLoopbackName,
  spanText,
};

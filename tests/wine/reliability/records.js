// What a valid result of each function looks like, for the soak: its properties in the order of
// support.js's lists, each of the right kind and range. check(name, value) returns the problems
// found, [] when valid.
'use strict';
const { RECORD_KEYS } = require('../support.js');

const text = (v) => typeof v === 'string';
const nonEmptyText = (v) => typeof v === 'string' && v.length > 0;
const count = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;
const amount = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
const percent = (v) => amount(v) && v <= 100;
const date = (v) => v instanceof Date && !Number.isNaN(v.getTime());
const exactly = (expected) => (v) => v === expected;

// The rules of one record kind as [property, rule, optional], in the order of its property list
// in support.js; every property of the list needs a rule, and a rule names a listed property.
function rules(kind, byProperty) {
  const list = RECORD_KEYS[kind];
  const made = list.map((entry) => {
    const key = entry.replace(/\?$/, '');
    if (typeof byProperty[key] !== 'function') throw new Error(`records.js: no rule for ${kind}.${key}`);
    return [key, byProperty[key], entry.endsWith('?')];
  });
  const unlisted = Object.keys(byProperty).filter((key) => !made.some(([k]) => k === key));
  if (unlisted.length > 0) throw new Error(`records.js: ${kind} has no ${unlisted.join(', ')}`);
  return made;
}

const HOST = rules('HostInfo', {
  hostName: nonEmptyText,
  osName: exactly('Windows'),
  osVersion: (v) => /^\d+ \(\d+\)$/.test(v),
  osType: exactly('windows'),
  arch: nonEmptyText,
  bootTime: date,
  uptime: count,
});
const IP = rules('IpInfo', {
  ipAddress: nonEmptyText,
  netmask: (v) => count(v) && v <= 128,
});
const NETWORK = rules('NetworkInfo', {
  name: nonEmptyText,
  ipInfo: (v, path) => list(v, IP, path),
  upload: amount,
  download: amount,
  macAddr: (v) => /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/i.test(v),
});
// cpuUsage is a share of one logical processor, so a process may pass 100 %.
const PROCESS = rules('ProcessInfo', {
  pid: count,
  name: nonEmptyText,
  startTime: count,
  runTime: count,
  cpuUsage: amount,
  memoryUsage: percent,
  usedMemory: amount,
});
const CPU = rules('CpuInfo', {
  modelName: text,
  physicalCores: (v) => count(v) && v >= 1,
  logicalCores: (v) => count(v) && v >= 1,
  frequency: amount,
  usage: (v) => count(v) && v <= 100,
});
const MEMORY = rules('MemoryInfo', {
  total: count,
  usage: percent,
  used: count,
  free: count,
  swapTotal: count,
  swapUsed: count,
  swapFree: count,
  swapUsage: percent,
});
const DISK_ITEM = rules('DiskItem', {
  name: text,
  mount: nonEmptyText,
  totalSpace: count,
  usedSpace: count,
  freeSpace: count,
  usage: (v) => count(v) && v <= 100,
});
const DISK = rules('DiskInfo', {
  totalSpace: count,
  totalUsedSpace: count,
  totalFreeSpace: count,
  totalUsage: percent,
  readSpeed: amount,
  writeSpeed: amount,
  disks: (v, path) => list(v, DISK_ITEM, path),
});
const GPU = rules('GpuInfo', {
  model: text,
  memoryUsed: amount,
  memoryTotal: amount,
  memoryFree: amount,
  usage: (v) => count(v) && v <= 100,
});

// Problems of one object against its rules: a missing or extra property, properties out of
// order, or a value its rule refuses. A rule may return a list of problems of its own.
function record(value, rules, path) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return [`${path}: not an object`];
  }
  const problems = [];
  const keys = Object.keys(value);
  const expected = rules.filter(([key, , optional]) => !optional || key in value).map(([key]) => key);
  if (keys.join() !== expected.join()) {
    problems.push(`${path}: properties ${keys.join(',')}, expected ${expected.join(',')}`);
  }
  for (const [key, rule, optional] of rules) {
    if (optional && !(key in value)) continue;
    const verdict = rule(value[key], `${path}.${key}`);
    if (Array.isArray(verdict)) problems.push(...verdict);
    else if (!verdict) problems.push(`${path}.${key}: ${JSON.stringify(value[key])}`);
  }
  return problems;
}

function list(value, rules, path) {
  if (!Array.isArray(value)) return [`${path}: not an array`];
  return value.flatMap((item, i) => record(item, rules, `${path}[${i}]`));
}

const CHECKS = {
  getHostInfo: (v) => record(v, HOST, 'host'),
  getNetworkInfo: (v) => list(v, NETWORK, 'networks'),
  // "unknown" with no address when no interface carried traffic in the window.
  getCurrentNetwork: (v) =>
    v && v.name === 'unknown'
      ? record(v, [['name', text], ...NETWORK.slice(1)], 'network')
      : record(v, NETWORK, 'network'),
  getProcessInfo: (v) => record(v, PROCESS, 'process'),
  getCurrentProcessInfo: (v) => record(v, PROCESS, 'process'),
  getCpuInfo: (v) => record(v, CPU, 'cpu'),
  getMemoryInfo: (v) => record(v, MEMORY, 'memory'),
  getDiskInfo: (v) => record(v, DISK, 'disk'),
  getGpuInfo: (v) => (v === null ? [] : record(v, GPU, 'gpu')),
};

function check(name, value) {
  return CHECKS[name](value);
}

module.exports = { check };

// The shape of every record the nine functions return: property names in order and the kind of
// each value. For suites that call many functions many times (from several threads, for a long
// time) and must notice one malformed record among thousands. Checks only what holds on any
// machine; the suites of each subsystem test the figures themselves.
'use strict';

const isCount = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;
const isFigure = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
const isPercent = (v) => isFigure(v) && v <= 100;
const isText = (v) => typeof v === 'string';
const isDate = (v) => v instanceof Date && !Number.isNaN(v.getTime());

// For each record, its properties in order; `optional` ones may be left out together, as a group.
const SHAPES = {
  host: {
    fields: { hostName: isText, osName: isText, osVersion: isText, osType: isText, arch: isText, bootTime: isDate, uptime: isCount },
  },
  cpu: {
    fields: { modelName: isText, physicalCores: isCount, logicalCores: isCount, frequency: isFigure, usage: isPercent },
  },
  memory: {
    fields: { total: isCount, usage: isPercent, used: isCount, free: isCount },
    optional: { swapTotal: isCount, swapUsed: isCount, swapFree: isCount, swapUsage: isPercent },
  },
  process: {
    fields: { pid: isCount, name: isText, startTime: isCount, runTime: isCount },
    optional: { cpuUsage: isFigure, memoryUsage: isPercent },
    tail: { usedMemory: isFigure },
  },
  disk: {
    fields: {
      totalSpace: isCount,
      totalUsedSpace: isCount,
      totalFreeSpace: isCount,
      totalUsage: isPercent,
      readSpeed: isCount,
      writeSpeed: isCount,
      disks: (v) => Array.isArray(v) && v.every((d) => problems('diskItem', d).length === 0),
    },
  },
  diskItem: {
    fields: { name: isText, mount: isText, totalSpace: isCount, usedSpace: isCount, freeSpace: isCount, usage: isPercent },
  },
  network: {
    fields: {
      name: isText,
      ipInfo: (v) => Array.isArray(v) && v.every((ip) => problems('ip', ip).length === 0),
      upload: isFigure,
      download: isFigure,
      macAddr: (v) => isText(v) && /^([0-9a-f]{2}:){5}[0-9a-f]{2}$/i.test(v),
    },
  },
  ip: { fields: { ipAddress: isText, netmask: isCount } },
  gpu: {
    fields: { model: isText, memoryUsed: isFigure, memoryTotal: isFigure, memoryFree: isFigure, usage: isPercent },
  },
};

// The ways `record` differs from the shape `kind`; [] when it has that shape.
function problems(kind, record) {
  const shape = SHAPES[kind];
  if (record === null || typeof record !== 'object' || Array.isArray(record)) {
    return [`${kind}: not a record: ${String(record)}`];
  }
  const keys = Object.keys(record);
  const all = { ...shape.fields, ...shape.optional, ...shape.tail };
  const without = [...Object.keys(shape.fields), ...Object.keys(shape.tail || {})];
  const expected = [Object.keys(all).join()];
  if (shape.optional) expected.push(without.join());
  if (!expected.includes(keys.join())) return [`${kind}: properties ${keys.join()}`];
  const found = [];
  for (const key of keys) {
    if (!all[key](record[key])) found.push(`${kind}.${key} = ${JSON.stringify(record[key])}`);
  }
  return found;
}

// The ways the result of calling `name` differs from what that function returns. getGpuInfo may
// return null (no adapter found); suites that know there is one check that separately.
function resultProblems(name, result) {
  switch (name) {
    case 'getHostInfo': return problems('host', result);
    case 'getCpuInfo': return problems('cpu', result);
    case 'getMemoryInfo': return problems('memory', result);
    case 'getProcessInfo':
    case 'getCurrentProcessInfo': return problems('process', result);
    case 'getDiskInfo': return problems('disk', result);
    case 'getCurrentNetwork': return problems('network', result);
    case 'getNetworkInfo':
      return Array.isArray(result) ? result.flatMap((r) => problems('network', r)) : [`getNetworkInfo: not a list`];
    case 'getGpuInfo': return result === null ? [] : problems('gpu', result);
    default: throw new Error(`no such function: ${name}`);
  }
}

module.exports = { problems, resultProblems };

// Prints this machine's state through every function the addon exports.
//   node examples/show.js [path/to/norvane_node.node]
'use strict';
const path = require('node:path');
const util = require('node:util');

const addonPath =
  process.argv[2] || path.join(__dirname, '..', 'build', 'win64', 'norvane_node', 'norvane_node.node');
const norvane = require(addonPath);

const UNITS = {
  getHostInfo: 'bootTime UTC, uptime in s',
  getNetworkInfo: 'upload/download: KiB received/sent since the counters started',
  getCurrentNetwork: 'upload/download: KiB received/sent during a 100 ms window',
  getProcessInfo: 'startTime in s since 1970, runTime in s, cpuUsage and memoryUsage in %, usedMemory in MB',
  getCurrentProcessInfo: 'as getProcessInfo',
  getCpuInfo: 'frequency in GHz, usage in % over 200 ms',
  getMemoryInfo: 'sizes in MB, usage in %',
  getDiskInfo: 'space in GiB, usage in %, readSpeed/writeSpeed in KiB between two immediate samples',
  getGpuInfo: 'memory in MB, usage in %',
};

for (const name of Object.keys(norvane)) {
  // getProcessInfo needs a process id: show this very process.
  const args = name === 'getProcessInfo' ? [process.pid] : [];
  const started = process.hrtime.bigint();
  let value;
  try {
    value = norvane[name](...args);
  } catch (e) {
    value = e;
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const call = `${name}(${args.join(', ')})`;
  console.log(`\n${call}  [${ms.toFixed(1)} ms]  ${UNITS[name] ? '(' + UNITS[name] + ')' : ''}`);
  console.log(util.inspect(value, { depth: 4, colors: false, breakLength: 100 }));
}

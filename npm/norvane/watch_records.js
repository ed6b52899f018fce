// The report's windowed figures under --watch, from a monitor sample. The functions that measure
// over a window of their own (getCpuInfo and the process functions over 200 ms, getCurrentNetwork
// over 100 ms, getDiskInfo's transfer between two immediate samples) would each describe a
// moment of their own and add their windows to every refresh; the monitor's sample covers exactly
// the time since the previous refresh. The records are made by the functions' own native rules,
// so that the report and the --json lines read them as they read the functions'.
'use strict';

// The groups with such figures; the others are read by their functions at every refresh.
const MEASURED_GROUPS = ['cpu', 'disk', 'network', 'process'];
// The sample parts each of those groups reads (norvane/monitor's names): the processes' transfer
// is getDiskInfo's, and a process's share of memory needs the memory's total.
const GROUP_PARTS = { cpu: ['cpu'], disk: ['processes'], network: ['interfaces'], process: ['processes', 'memory'] };
// The parts the --watch monitor is made for: those of the groups shown, each once.
const partsOfGroups = (groups) => [...new Set(groups.flatMap((g) => GROUP_PARTS[g] || []))];
// The functions whose records are made here instead of called each refresh (getCpuInfo is
// called once, for the model, cores and clock).
const WINDOWED = new Set(['getCpuInfo', 'getCurrentNetwork', 'getCurrentProcessInfo', 'getProcessInfo']);

// The records of one refresh: `called` holds the records of the functions called this refresh
// (and getCpuInfo's of the first), `pid` is the process of getProcessInfo and `selfPid` that of
// getCurrentProcessInfo, `cpu` getCpuInfo's record, `now` the time of the refresh. `watch` is the
// extension binary's `watch`, which makes the windowed records from the sample by the functions'
// own rules and JavaScript forms (norvane_ext/src/watch/), so that none is restated here.
function watchedRecords(names, called, sample, { pid, selfPid = process.pid, cpu, now }, watch) {
  const records = {};
  for (const name of names) {
    if (name === 'getCpuInfo') {
      const usage = watch.cpuUsage(sample);
      records[name] = usage === undefined ? cpu : { ...cpu, usage };
    } else if (name === 'getCurrentProcessInfo') records[name] = watch.processInfo(sample, selfPid, now);
    else if (name === 'getProcessInfo') records[name] = watch.processInfo(sample, pid, now);
    else if (name === 'getCurrentNetwork') records[name] = watch.currentNetwork(sample, called.getNetworkInfo || []);
    else if (name === 'getDiskInfo') records[name] = { ...called.getDiskInfo, ...watch.transfer(sample) };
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
  partsOfGroups,
  watchedRecords,
  spanText,
};

// What the live page computes from the samples it gets, as pure functions: the chart's points and
// axes, the order and the filter of the process table, and the texts of the sensor figures.
// live_page.js puts the source of these functions into the page's script (as it does format.js's),
// so the page and the server compute a point alike and the suites test in Node what the browser
// runs. Nothing here reads a clock or the page; the functions use only each other and format.js.
'use strict';
const { humanBytes, humanDuration, percentText } = require('./format.js');

// The columns of a history point, in order (the page and /api/sample's `history` alike): the
// sample's time in ms since 1970, CPU %, memory in use as % and as bytes, the machine's network
// traffic (physical adapters) and the disks' transfer summed, in bytes a second. null where the
// sample has no such figure.
const HISTORY_COLUMNS = ['time', 'cpu', 'memory', 'memoryUsed', 'received', 'sent', 'read', 'written'];

// Points of the history the server keeps and the charts show: 10 minutes at one a second.
const HISTORY_POINTS = 600;

// The sum of `key` over `rows` that have it; undefined when none has (absent, not 0).
function sumOf(rows, key) {
  let sum;
  for (const row of rows || []) if (typeof row[key] === 'number') sum = (sum || 0) + row[key];
  return sum;
}

// A history point of a sample as the page gets it (live.js pageSample).
function chartPoint(s) {
  const n = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const m = s.memory || {};
  const net = s.network || {};
  return [
    new Date(s.time).getTime(),
    n(s.cpu && s.cpu.usage),
    m.total > 0 && typeof m.used === 'number' ? (m.used / m.total) * 100 : null,
    n(m.used),
    n(net.receivedBytesPerSecond),
    n(net.sentBytesPerSecond),
    n(sumOf(s.disks, 'readBytesPerSecond')),
    n(sumOf(s.disks, 'writeBytesPerSecond')),
  ];
}

// The time axis of a chart from `start` to `end` (ms since 1970): ticks at a whole step of 10 s to
// 10 min, at most `most` of them, labelled in UTC as the page's clock is.
function timeTicks(start, end, most = 6) {
  const steps = [10e3, 15e3, 30e3, 60e3, 120e3, 300e3, 600e3];
  const span = Math.max(0, end - start);
  const step = steps.find((s) => span / s <= most) || steps[steps.length - 1];
  const ticks = [];
  for (let at = Math.ceil(start / step) * step; at <= end; at += step) {
    const text = new Date(at).toISOString();
    ticks.push({ at, label: step < 60e3 ? text.slice(11, 19) : text.slice(11, 16) });
  }
  return ticks;
}

// The value axis of a chart of bytes a second whose largest value is `max`: 1 to 5 steps of a power
// of two in the binary unit of the top (256 KiB, 512 KiB, 768 KiB, 1 MiB), so that the labels, as
// humanBytes writes sizes, come out whole. At least 1 KiB/s high, also with nothing measured yet.
function rateScale(max) {
  const top = typeof max === 'number' && max > 1024 ? max : 1024;
  let unit = 1;
  while (top / unit >= 1024 && unit < 1024 ** 5) unit *= 1024;
  const scaled = top / unit;
  let step = 1 / 256;
  while (scaled / step > 5) step *= 2;
  const ticks = [];
  for (let i = 0; i * step < scaled + step - 1e-9; i += 1) {
    const value = i * step * unit;
    ticks.push({ value, label: humanBytes(value) + '/s' });
  }
  return { top: ticks[ticks.length - 1].value, ticks };
}

const PERCENT_TICKS = [0, 25, 50, 75, 100].map((value) => ({ value, label: value + ' %' }));

// The GPU figures of each process, from the sample's gpuProcesses (one row per process and
// adapter): the busiest adapter's usage and the dedicated memory over every adapter.
function gpuByPid(gpuProcesses) {
  const byPid = new Map();
  for (const g of gpuProcesses || []) {
    const seen = byPid.get(g.pid) || {};
    if (typeof g.usage === 'number') seen.usage = Math.max(seen.usage === undefined ? -Infinity : seen.usage, g.usage);
    if (typeof g.dedicatedBytes === 'number') seen.memory = (seen.memory || 0) + g.dedicatedBytes;
    byPid.set(g.pid, seen);
  }
  return byPid;
}

// The process table's columns for a sample: key, heading, the value sorted by, its text, and
// whether a first click sorts it from the largest. The GPU columns only when the sample has
// gpuProcesses, the page faults only when some process has them.
function processColumns(s) {
  const dash = (v, text) => (v === undefined ? '-' : text(v));
  const gpu = gpuByPid(s.gpuProcesses);
  const columns = [
    { key: 'pid', title: 'PID', value: (p) => p.pid, text: (p) => String(p.pid), descending: false },
    { key: 'name', title: 'NAME', value: (p) => String(p.name).toLowerCase(), text: (p) => p.name, descending: false },
    { key: 'cpu', title: 'CPU %', value: (p) => p.cpuUsage, text: (p) => dash(p.cpuUsage, (v) => v.toFixed(1)), descending: true },
    { key: 'memory', title: 'MEM', value: (p) => p.workingSet, text: (p) => dash(p.workingSet, humanBytes), descending: true },
    { key: 'threads', title: 'THR', value: (p) => p.threads, text: (p) => dash(p.threads, String), descending: true },
    { key: 'handles', title: 'HND', value: (p) => p.handles, text: (p) => dash(p.handles, String), descending: true },
    { key: 'read', title: 'READ', value: (p) => p.readBytesPerSecond, text: (p) => dash(p.readBytesPerSecond, (v) => humanBytes(v) + '/s'), descending: true },
    { key: 'write', title: 'WRITE', value: (p) => p.writeBytesPerSecond, text: (p) => dash(p.writeBytesPerSecond, (v) => humanBytes(v) + '/s'), descending: true },
  ];
  if ((s.processes || []).some((p) => p.pageFaults !== undefined)) {
    columns.push({ key: 'faults', title: 'FAULTS', value: (p) => p.pageFaults, text: (p) => dash(p.pageFaults, String), descending: true });
  }
  if (s.gpuProcesses !== undefined) {
    const of = (p) => gpu.get(p.pid) || {};
    columns.push(
      { key: 'gpu', title: 'GPU %', value: (p) => of(p).usage, text: (p) => dash(of(p).usage, (v) => v.toFixed(1)), descending: true },
      { key: 'gpuMemory', title: 'GPU MEM', value: (p) => of(p).memory, text: (p) => dash(of(p).memory, humanBytes), descending: true },
    );
  }
  return columns;
}

// The view after a click on the heading of `column`: the same column again reverses the order,
// another sorts by it in its own first direction.
function nextSort(view, column) {
  if (view.sort === column.key) return { ...view, descending: !view.descending };
  return { ...view, sort: column.key, descending: column.descending };
}

// Whether a process matches the filter text: its name contains it (letter case aside) or its pid
// begins with it. An empty filter matches every process.
function matchesFilter(p, filter) {
  const text = String(filter || '').trim().toLowerCase();
  if (text === '') return true;
  return String(p.name).toLowerCase().includes(text) || (/^\d+$/.test(text) && String(p.pid).startsWith(text));
}

// The processes of the table, filtered, then sorted by the view's column in its direction;
// processes without the figure come last either way, equal ones by pid.
function visibleProcesses(processes, columns, view) {
  const column = columns.find((c) => c.key === view.sort) || columns[0];
  const sign = view.descending ? -1 : 1;
  return processes
    .filter((p) => matchesFilter(p, view.filter))
    .map((p) => ({ p, v: column.value(p) }))
    .sort((a, b) => {
      const absentA = a.v === undefined || a.v === null;
      const absentB = b.v === undefined || b.v === null;
      if (absentA || absentB) return absentA === absentB ? a.p.pid - b.p.pid : absentA ? 1 : -1;
      if (a.v === b.v) return a.p.pid - b.p.pid;
      const order = typeof a.v === 'string' ? a.v.localeCompare(b.v) : a.v < b.v ? -1 : 1;
      return sign * order || a.p.pid - b.p.pid;
    })
    .map((e) => e.p);
}

function celsiusText(celsius) {
  return Number(celsius.toFixed(1)) + ' °C';
}

// The power line: on battery or on mains power, the charge left and the time it lasts, as far as
// the system says.
function powerText(power) {
  const parts = [];
  if (power.onBattery === true) parts.push('on battery');
  else if (power.onBattery === false) parts.push('on mains power');
  if (power.percent !== undefined) parts.push('charge ' + percentText(power.percent));
  if (power.remainingSeconds !== undefined) parts.push(humanDuration(power.remainingSeconds) + ' left');
  return parts.length ? parts.join(' · ') : 'no power state from this system';
}

// A battery's line: capacities in Wh (the system's mWh), the rate in W (negative: discharging)
// and the voltage in V (the system's mV).
function batteryText(b) {
  const wh = (mwh) => Number((mwh / 1000).toFixed(1)) + ' Wh';
  const parts = [];
  if (b.remainingCapacity !== undefined) parts.push(wh(b.remainingCapacity) + (b.fullCapacity !== undefined ? ' of ' + wh(b.fullCapacity) : ''));
  else if (b.fullCapacity !== undefined) parts.push('full ' + wh(b.fullCapacity));
  if (b.designCapacity !== undefined) parts.push('design ' + wh(b.designCapacity));
  if (b.rate !== undefined) parts.push((b.rate < 0 ? 'discharging ' : b.rate > 0 ? 'charging ' : 'idle ') + Number((Math.abs(b.rate) / 1000).toFixed(1)) + ' W');
  if (b.voltage !== undefined) parts.push(Number((b.voltage / 1000).toFixed(2)) + ' V');
  return parts.length ? parts.join(' · ') : 'no figures';
}

module.exports = {
  HISTORY_COLUMNS,
  HISTORY_POINTS,
  PERCENT_TICKS,
  sumOf,
  chartPoint,
  timeTicks,
  rateScale,
  gpuByPid,
  processColumns,
  nextSort,
  matchesFilter,
  visibleProcesses,
  celsiusText,
  powerText,
  batteryText,
};

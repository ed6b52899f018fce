// The live page itself: one HTML document with its style and script inline, nothing fetched
// from elsewhere, so that it works on a machine without Internet access and needs no build step.
// Its Content-Security-Policy allows exactly this style and this script (by their SHA-256) and
// connections to its own origin: whatever a sample carries (a process may be named anything,
// markup included) is put into the page as text (textContent, never HTML), and even markup that
// got in could run nothing.
//
// Sizes, percentages and load levels are written by the functions of format.js, and the charts'
// points and axes, the process table's order and filter and the sensors' texts computed by those
// of live_view.js, whose sources are put into the script, so that the page, the report and top
// write a figure alike and the suites test in Node what the page runs.
'use strict';
const crypto = require('node:crypto');
const format = require('./format.js');
const view = require('./live_view.js');

const STYLE = `
:root { color-scheme: light dark; --low: #2e9d4f; --mid: #c99a06; --high: #d03b3b; --line: #8884; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 auto; padding: 12px 18px; max-width: 1100px; }
header { display: flex; gap: 1em; align-items: baseline; flex-wrap: wrap; }
h1 { font-size: 18px; margin: 0; }
h2 { font-size: 14px; margin: 14px 0 6px; text-transform: uppercase; letter-spacing: .05em; opacity: .75; }
.dim { opacity: .65; }
.row { display: grid; grid-template-columns: 5.5em minmax(8em, 18em) 5em 1fr; gap: .6em; align-items: center; margin: 2px 0; }
.cells { display: grid; grid-template-columns: repeat(auto-fill, minmax(13em, 1fr)); gap: 2px 1em; }
.cell { display: grid; grid-template-columns: 2.5em 1fr 4.5em; gap: .4em; align-items: center; font-size: 12px; }
.bar { display: block; height: .8em; background: var(--line); border-radius: 2px; overflow: hidden; }
.fill { display: block; height: 100%; width: 0; }
.low { background: var(--low); } .mid { background: var(--mid); } .high { background: var(--high); }
.num { text-align: right; font-variant-numeric: tabular-nums; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
th, td { padding: 2px 8px; text-align: right; white-space: nowrap; }
.processes th:nth-child(2), .processes td:nth-child(2) { text-align: left; white-space: normal; word-break: break-all; }
thead th { border-bottom: 1px solid var(--line); }
.devices { width: auto; min-width: 32em; margin-bottom: 8px; }
.devices td:first-child, .devices th:first-child { text-align: left; }
svg.chart { display: block; width: 100%; height: 180px; border: 1px solid var(--line); border-radius: 3px; }
.chart .grid { stroke: var(--line); stroke-width: 1; }
.chart text { fill: currentColor; font-size: 11px; opacity: .75; }
.chart path { fill: none; stroke-width: 2; stroke-linejoin: round; }
.legend { display: flex; flex-wrap: wrap; gap: .2em 1.4em; margin: 3px 0 10px; font-size: 13px; }
.legend .key::before { content: ""; display: inline-block; width: 1.5em; height: 3px; margin: 0 .4em .25em 0; vertical-align: middle; background: var(--c); }
.legend .value { font-weight: 600; font-variant-numeric: tabular-nums; margin-left: .4em; }
.s-cpu { --c: #2f6fdf; stroke: #2f6fdf; } .s-memory { --c: #e07b00; stroke: #e07b00; }
.s-received { --c: #2e9d4f; stroke: #2e9d4f; } .s-sent { --c: #8a4fd0; stroke: #8a4fd0; }
.s-read { --c: #0f9aa8; stroke: #0f9aa8; } .s-written { --c: #b0553a; stroke: #b0553a; }
.processes th[data-column] { cursor: pointer; user-select: none; }
.processes th[aria-sort] { text-decoration: underline; }
#filter { font: inherit; padding: 2px 6px; margin: 0 0 6px; width: 18em; }
footer { margin-top: 16px; font-size: 12px; }
`;

const MAIN = String.raw`
// Runs in the browser. The functions of format.js and live_view.js it uses are put before it.
const pct = (p) => (p === undefined || p === null ? '-' : percentText(p));
const rate = (b) => (b === undefined || b === null ? '-' : humanBytes(b) + '/s');
// The charts' namespace, from the page's own chart (the page names no address of elsewhere).
const SVG = document.getElementById('chart').namespaceURI;
// The charts span the history the server keeps (one point a second), at least a minute.
const CHART_MS = HISTORY_POINTS * 1000;
const MIN_SPAN_MS = 60 * 1000;
// A gap of more than this between two points breaks a chart's line (the server was not sampling).
const GAP_MS = 5000;
// Rows of the process table shown, of those matching the filter, in the chosen order.
const MAX_ROWS = 40;
const COLUMN = Object.fromEntries(HISTORY_COLUMNS.map((name, i) => [name, i]));
const history = [];
let shownTime = -Infinity;
let updates = 0;
let latest; // the sample shown
// The process table's order and filter, kept across updates.
let tableView = { sort: 'cpu', descending: true, filter: '' };

function el(tag, text, className, figure) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  if (figure !== undefined) e.dataset.figure = figure;
  return e;
}

function svgEl(tag, attributes, text) {
  const e = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, String(value));
  if (text !== undefined) e.textContent = text;
  return e;
}

function bar(percent) {
  const outer = el('span', undefined, 'bar');
  const fill = el('span', undefined, 'fill ' + loadLevel(percent));
  fill.style.width = (percent === undefined ? 0 : Math.max(0, Math.min(100, percent))) + '%';
  outer.append(fill);
  return outer;
}

function meterRow(title, percent, text, key) {
  const row = el('div', undefined, 'row');
  row.append(el('span', title), bar(percent), el('span', pct(percent), 'num', key + '.percent'), el('span', text, '', key + '.text'));
  return row;
}

const share = (used, total) => (total > 0 ? (used / total) * 100 : undefined);

function table(head, rows, className) {
  const t = el('table', undefined, className);
  const h = el('thead');
  const hr = el('tr');
  for (const title of head) hr.append(el('th', title));
  h.append(hr);
  const b = el('tbody');
  for (const cells of rows) {
    const tr = el('tr');
    for (const [text, figure] of cells) tr.append(el('td', text, '', figure));
    b.append(tr);
  }
  t.append(h, b);
  return t;
}

// A panel shown only when the sample has its figures.
function panel(id, children) {
  const section = document.getElementById(id + '-panel');
  section.hidden = children.length === 0;
  document.getElementById(id).replaceChildren(...children);
}

function render(s) {
  latest = s;
  const time = new Date(s.time);
  document.getElementById('time').textContent = time.toISOString().slice(11, 19) + ' UTC';
  document.getElementById('interval').textContent = 'over ' + Number(s.interval.toFixed(2)) + ' s';

  const processors = s.cpu.processors;
  const cells = el('div', undefined, 'cells');
  for (const p of processors) {
    const cell = el('div', undefined, 'cell');
    cell.append(el('span', String(p.cpu), 'dim num'), bar(p.usage), el('span', pct(p.usage), 'num', 'cpu.' + p.cpu));
    cells.append(cell);
  }
  document.getElementById('cpu').replaceChildren(meterRow('CPU', s.cpu.usage, processors.length + ' logical processors', 'cpu'), cells);

  const m = s.memory;
  const memory = [meterRow('Mem', share(m.used, m.total), humanBytes(m.used) + ' of ' + humanBytes(m.total) + ' · ' + humanBytes(m.available) + ' available', 'mem')];
  if (m.swapTotal === undefined) {
    const row = el('div', undefined, 'row');
    row.append(el('span', 'Swap'), el('span', 'none', 'dim', 'swap.text'));
    memory.push(row);
  } else {
    memory.push(meterRow('Swap', share(m.swapUsed, m.swapTotal), humanBytes(m.swapUsed) + ' of ' + humanBytes(m.swapTotal), 'swap'));
  }
  document.getElementById('memory').replaceChildren(...memory);

  // The sensors, each panel only when the sample has its figures.
  panel(
    'temperatures',
    s.temperatures && s.temperatures.length
      ? [table(['sensor', 'temperature', 'source'], s.temperatures.map((t) => [[t.name], [celsiusText(t.celsius), 'temp.' + t.name], [t.source === 'gpu' ? 'GPU' : 'thermal zone']]), 'devices')]
      : [],
  );
  panel(
    'power',
    s.power ? [el('div', powerText(s.power), '', 'power.text'), ...s.power.batteries.map((b) => el('div', b.name + ': ' + batteryText(b), '', 'battery.' + b.name))] : [],
  );

  document.getElementById('volumes').replaceChildren(
    ...s.volumes.map((v) =>
      meterRow(v.mount, share(v.totalBytes - v.freeBytes, v.totalBytes), humanBytes(v.availableBytes) + ' free of ' + humanBytes(v.totalBytes) + (v.label ? ' "' + v.label + '"' : ''), 'volume.' + v.mount),
    ),
  );

  const devices = [];
  if (s.disks.length === 0) devices.push(el('p', 'disks: no transfer figures from this system', 'dim', 'disks.none'));
  else devices.push(table(['disk', 'read', 'write'], s.disks.map((d) => [[d.name], [rate(d.readBytesPerSecond), 'disk.' + d.name + '.read'], [rate(d.writeBytesPerSecond), 'disk.' + d.name + '.write']]), 'devices'));
  devices.push(
    table(
      ['interface', 'in', 'out'],
      // The machine's traffic is the monitor's sum over the physical adapters; the other rows are
      // marked (their traffic crosses a physical one too).
      [
        [['all physical (' + s.network.interfaces + ')'], [rate(s.network.receivedBytesPerSecond), 'net.total.in'], [rate(s.network.sentBytesPerSecond), 'net.total.out']],
        ...s.interfaces.map((n) => {
          const notes = [n.kind !== 'physical' ? n.kind : '', n.up ? '' : 'down'].filter(Boolean);
          return [[n.name + (notes.length ? ' (' + notes.join(', ') + ')' : '')], [rate(n.receivedBytesPerSecond), 'net.' + n.name + '.in'], [rate(n.sentBytesPerSecond), 'net.' + n.name + '.out']];
        }),
      ],
      'devices',
    ),
  );
  document.getElementById('devices').replaceChildren(...devices);

  renderProcesses();
  drawCharts();
}

// The process table of the sample shown, in the order and with the filter of tableView.
function renderProcesses() {
  const s = latest;
  if (!s) return;
  const columns = processColumns(s);
  // A column that went (the GPU figures of a sample without them) sorts by CPU again.
  if (!columns.some((c) => c.key === tableView.sort)) tableView = { ...tableView, sort: 'cpu', descending: true };
  const matching = visibleProcesses(s.processes, columns, tableView);
  const rows = matching.slice(0, MAX_ROWS);
  const t = el('table', undefined, 'processes');
  const hr = el('tr');
  for (const c of columns) {
    const th = el('th', c.title);
    th.dataset.column = c.key;
    th.title = 'sort by ' + c.title + ' (again: the other way)';
    // Reached with Tab and sorted with Enter or Space as well as by a click.
    th.tabIndex = 0;
    if (c.key === tableView.sort) {
      th.setAttribute('aria-sort', tableView.descending ? 'descending' : 'ascending');
      th.append(el('span', tableView.descending ? ' ▼' : ' ▲', 'arrow'));
    }
    hr.append(th);
  }
  const head = el('thead');
  head.append(hr);
  const body = el('tbody');
  for (const p of rows) {
    const tr = el('tr');
    tr.dataset.pid = String(p.pid);
    for (const c of columns) tr.append(el('td', c.text(p), '', 'process.' + p.pid + '.' + c.key));
    body.append(tr);
  }
  t.append(head, body);
  // A heading with the keyboard's focus keeps it in the table drawn anew.
  const active = document.activeElement;
  const focused = active && active.closest && active.closest('table.processes th[data-column]');
  document.getElementById('processes').replaceChildren(t);
  if (focused) {
    const again = t.querySelector('th[data-column="' + focused.dataset.column + '"]');
    if (again) again.focus();
  }
  const sorted = columns.find((c) => c.key === tableView.sort);
  document.getElementById('process-count').textContent =
    rows.length + ' of ' + s.processCount + (tableView.filter.trim() ? ', ' + matching.length + ' matching' : '') + ', by ' + sorted.title + (tableView.descending ? ' from the highest' : ' from the lowest');
}

// One chart: its series (history column, name, text of a value), its value axis and the time
// axis over the points shown; the last point's values in its legend.
function drawChart(id, series, scaleOf) {
  const svg = document.getElementById(id);
  const width = Math.max(200, Math.round(svg.clientWidth || 1000));
  const height = Math.max(80, Math.round(svg.clientHeight || 180));
  const left = 74, right = 10, top = 8, bottom = 22;
  const end = history.length ? history[history.length - 1][0] : Date.now();
  const oldest = history.length ? history[0][0] : end;
  const start = Math.min(end - MIN_SPAN_MS, Math.max(oldest, end - CHART_MS));
  const shown = history.filter((p) => p[0] >= start);
  const present = series.filter((c) => shown.some((p) => p[COLUMN[c.column]] !== null));
  let max = 0;
  for (const c of present) for (const p of shown) if (p[COLUMN[c.column]] !== null) max = Math.max(max, p[COLUMN[c.column]]);
  const scale = scaleOf(max);
  const x = (t) => left + ((t - start) / (end - start)) * (width - left - right);
  const y = (v) => top + (1 - v / scale.top) * (height - top - bottom);
  svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
  const parts = [];
  for (const tick of scale.ticks) {
    parts.push(svgEl('line', { class: 'grid', x1: left, x2: width - right, y1: y(tick.value), y2: y(tick.value) }));
    parts.push(svgEl('text', { x: left - 6, y: y(tick.value) + 4, 'text-anchor': 'end', 'data-tick': 'value' }, tick.label));
  }
  for (const tick of timeTicks(start, end)) {
    parts.push(svgEl('line', { class: 'grid', x1: x(tick.at), x2: x(tick.at), y1: top, y2: height - bottom }));
    parts.push(svgEl('text', { x: x(tick.at), y: height - 6, 'text-anchor': 'middle', 'data-tick': 'time' }, tick.label));
  }
  parts.push(svgEl('text', { x: width - right, y: height - 6, 'text-anchor': 'end', 'data-tick': 'time-unit' }, 'UTC'));
  for (const c of present) {
    const i = COLUMN[c.column];
    let d = '';
    let previous;
    for (const p of shown) {
      if (p[i] === null) {
        previous = undefined;
        continue;
      }
      d += (previous === undefined || p[0] - previous > GAP_MS ? 'M' : 'L') + x(p[0]).toFixed(1) + ' ' + y(Math.min(p[i], scale.top)).toFixed(1);
      previous = p[0];
    }
    parts.push(svgEl('path', { class: 's-' + c.column, d }));
  }
  svg.replaceChildren(...parts);
  svg.dataset.points = String(shown.length);
  const last = shown[shown.length - 1];
  const legend = [];
  for (const c of present) {
    const item = el('span');
    item.append(el('span', c.name, 'key s-' + c.column), el('span', c.text(last), 'value', 'chart.' + c.column));
    legend.push(item);
  }
  document.getElementById(id + '-legend').replaceChildren(...legend);
}

function drawCharts() {
  const at = (column) => (p) => (p ? p[COLUMN[column]] : null);
  drawChart(
    'chart',
    [
      { column: 'cpu', name: 'CPU', text: (p) => pct(at('cpu')(p)) },
      { column: 'memory', name: 'memory in use', text: (p) => pct(at('memory')(p)) + (at('memoryUsed')(p) === null ? '' : ' (' + humanBytes(at('memoryUsed')(p)) + ')') },
    ],
    () => ({ top: 100, ticks: PERCENT_TICKS }),
  );
  drawChart(
    'chart-io',
    [
      { column: 'received', name: 'network in', text: (p) => rate(at('received')(p)) },
      { column: 'sent', name: 'network out', text: (p) => rate(at('sent')(p)) },
      { column: 'read', name: 'disk read', text: (p) => rate(at('read')(p)) },
      { column: 'written', name: 'disk write', text: (p) => rate(at('written')(p)) },
    ],
    rateScale,
  );
}

function addPoint(p) {
  if (history.length && history[history.length - 1][0] >= p[0]) return;
  history.push(p);
  while (history.length > HISTORY_POINTS || (history.length && history[0][0] < p[0] - CHART_MS)) history.shift();
}

// A sample older than the one shown (the first fetch answered after the stream) is left out.
function show(s, fromStream) {
  const t = new Date(s.time).getTime();
  if (t <= shownTime) return;
  shownTime = t;
  addPoint(chartPoint(s));
  render(s);
  if (fromStream) {
    updates += 1;
    document.body.dataset.updates = String(updates);
  }
}

function status(text) {
  document.getElementById('status').textContent = text;
}

function sortBy(th) {
  if (!th || !latest) return;
  const column = processColumns(latest).find((c) => c.key === th.dataset.column);
  if (!column) return;
  tableView = nextSort(tableView, column);
  renderProcesses();
}
const processesBox = document.getElementById('processes');
processesBox.addEventListener('click', (e) => sortBy(e.target.closest('th[data-column]')));
processesBox.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' && e.key !== ' ') return;
  const th = e.target.closest('th[data-column]');
  if (!th) return;
  e.preventDefault();
  sortBy(th);
});
document.getElementById('filter').addEventListener('input', (e) => {
  tableView = { ...tableView, filter: e.target.value };
  renderProcesses();
});

fetch('/api/sample', { cache: 'no-store' })
  .then((r) => r.json())
  .then((s) => {
    if (s.error) return status('no sample: ' + s.error);
    // The history the server kept before this page was opened, merged before this sample.
    const earlier = (s.history || []).filter((p) => p[0] < new Date(s.time).getTime() && (!history.length || p[0] < history[0][0]));
    history.unshift(...earlier);
    while (history.length > HISTORY_POINTS) history.shift();
    // Said on the page, since a stream's sample may be drawn before this answer arrives.
    document.body.dataset.history = String(earlier.length);
    const before = shownTime;
    show(s, false);
    // The stream showed a newer sample first: the charts still get the earlier points.
    if (shownTime === before) drawCharts();
  })
  .catch(() => status('no sample'));

const events = new EventSource('/api/events');
events.onopen = () => status('live');
events.onmessage = (e) => {
  status('live');
  show(JSON.parse(e.data), true);
};
events.addEventListener('failure', (e) => status('the last sample failed: ' + JSON.parse(e.data).message));
events.onerror = () => status('reconnecting...');
window.addEventListener('resize', drawCharts);
`;

// The functions of format.js and live_view.js the page uses, by their source, and the constants.
const PAGE_FUNCTIONS = [
  format.humanBytes,
  format.humanDuration,
  format.percentText,
  format.loadLevel,
  view.sumOf,
  view.chartPoint,
  view.timeTicks,
  view.rateScale,
  view.gpuByPid,
  view.processColumns,
  view.nextSort,
  view.matchesFilter,
  view.visibleProcesses,
  view.celsiusText,
  view.powerText,
  view.batteryText,
];

const SCRIPT = `'use strict';
const BYTE_UNITS = ${JSON.stringify(format.BYTE_UNITS)};
const HISTORY_COLUMNS = ${JSON.stringify(view.HISTORY_COLUMNS)};
const HISTORY_POINTS = ${JSON.stringify(view.HISTORY_POINTS)};
const PERCENT_TICKS = ${JSON.stringify(view.PERCENT_TICKS)};
${PAGE_FUNCTIONS.map((f) => f.toString()).join('\n')}
${MAIN}`;

const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>norvane live</title>
<style>${STYLE}</style>
</head><body>
<header><h1>norvane live</h1><span id="time" data-figure="time">starting</span><span id="interval" class="dim"></span><span id="status" class="dim">connecting...</span></header>
<h2>Processors</h2><div id="cpu"></div>
<h2>Memory</h2><div id="memory"></div>
<h2>CPU and memory in use, last 10 minutes</h2><svg id="chart" class="chart" data-points="0" role="img" aria-label="CPU and memory in use"></svg>
<div id="chart-legend" class="legend"></div>
<h2>Network and disk transfer, last 10 minutes</h2><svg id="chart-io" class="chart" data-points="0" role="img" aria-label="network and disk transfer"></svg>
<div id="chart-io-legend" class="legend"></div>
<section id="temperatures-panel" hidden><h2>Temperatures</h2><div id="temperatures"></div></section>
<section id="power-panel" hidden><h2>Power</h2><div id="power"></div></section>
<h2>Volumes</h2><div id="volumes"></div>
<h2>Disks and network</h2><div id="devices"></div>
<h2>Processes <span id="process-count" class="dim"></span></h2>
<input id="filter" type="search" placeholder="filter: name or pid" aria-label="filter the processes by name or pid" autocomplete="off">
<div id="processes"></div>
<footer class="dim">Every second from <code>/api/events</code>; one sample as JSON, with the charts' history, at <code>/api/sample</code>; Prometheus metrics at <a href="/metrics">/metrics</a>.</footer>
<script>${SCRIPT}</script>
</body></html>
`;

const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

const PAGE_HEADERS = Object.freeze({
  'Content-Type': 'text/html; charset=utf-8',
  'Cache-Control': 'no-store',
  'Content-Security-Policy': [
    "default-src 'none'",
    `script-src ${hash(SCRIPT)}`,
    `style-src ${hash(STYLE)}`,
    "connect-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join('; '),
  'Referrer-Policy': 'no-referrer',
});

module.exports = { PAGE, PAGE_HEADERS, SCRIPT, STYLE };

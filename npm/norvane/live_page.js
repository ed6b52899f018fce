// The live page itself: one HTML document with its style and script inline, nothing fetched
// from elsewhere, so that it works on a machine without Internet access and needs no build step.
// Its Content-Security-Policy allows exactly this style and this script (by their SHA-256) and
// connections to its own origin: whatever a sample carries (a process may be named anything,
// markup included) is put into the page as text (textContent, never HTML), and even markup that
// got in could run nothing.
//
// Sizes, percentages and load levels are written by the functions of format.js, whose source is
// put into the script, so that the page, the report and top write a figure alike.
'use strict';
const crypto = require('node:crypto');
const { BYTE_UNITS, humanBytes, percentText, loadLevel } = require('./format.js');

const STYLE = `
:root { color-scheme: light dark; --low: #2e9d4f; --mid: #c99a06; --high: #d03b3b; --cpu: #2f6fdf; --mem: #e07b00; --line: #8884; }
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
canvas { width: 100%; height: 160px; border: 1px solid var(--line); border-radius: 3px; }
.legend span::before { content: ""; display: inline-block; width: 1.5em; height: 3px; margin: 0 .4em .25em 1em; vertical-align: middle; }
.legend .cpu::before { background: var(--cpu); } .legend .mem::before { background: var(--mem); }
footer { margin-top: 16px; font-size: 12px; }
`;

// Runs in the browser. The functions of format.js it uses are put before it.
const MAIN = String.raw`
const pct = (p) => (p === undefined || p === null ? '-' : percentText(p));
const rate = (b) => (b === undefined ? '-' : humanBytes(b) + '/s');
const CHART_MS = 5 * 60 * 1000;
const history = [];
let shownTime = -Infinity;
let updates = 0;

function el(tag, text, className, figure) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  if (figure !== undefined) e.dataset.figure = figure;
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

function render(s) {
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
      // First the machine's traffic: the physical adapters' sums, each adapter once; then every
      // interface, those that are not physical marked (their traffic crosses a physical one too).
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

  const rows = s.processes.map((p) => {
    const f = (column) => 'process.' + p.pid + '.' + column;
    return [
      [String(p.pid), f('pid')],
      [p.name, f('name')],
      [p.cpuUsage === undefined ? '-' : p.cpuUsage.toFixed(1), f('cpu')],
      [p.workingSet === undefined ? '-' : humanBytes(p.workingSet), f('memory')],
      [p.threads === undefined ? '-' : String(p.threads), f('threads')],
      [p.handles === undefined ? '-' : String(p.handles), f('handles')],
      [rate(p.readBytesPerSecond), f('read')],
      [rate(p.writeBytesPerSecond), f('write')],
    ];
  });
  document.getElementById('processes').replaceChildren(table(['PID', 'NAME', 'CPU %', 'MEM', 'THR', 'HND', 'READ', 'WRITE'], rows, 'processes'));
  document.getElementById('process-count').textContent = s.processes.length + ' of ' + s.processCount + ' by CPU';
  drawChart();
}

// CPU and memory over the last minutes; a gap of more than a few intervals breaks the lines.
function drawChart() {
  const canvas = document.getElementById('chart');
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(100, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(50, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, width, height);
  const end = history.length ? history[history.length - 1][0] : Date.now();
  const x = (t) => ((t - (end - CHART_MS)) / CHART_MS) * width;
  const y = (v) => height - (v / 100) * (height - 4) - 2;
  g.strokeStyle = 'rgba(128,128,128,0.3)';
  g.lineWidth = ratio;
  for (const v of [25, 50, 75]) {
    g.beginPath();
    g.moveTo(0, y(v));
    g.lineTo(width, y(v));
    g.stroke();
  }
  const shown = history.filter((p) => p[0] >= end - CHART_MS);
  const styles = getComputedStyle(document.body);
  for (const [column, colour] of [[1, '--cpu'], [2, '--mem']]) {
    g.strokeStyle = styles.getPropertyValue(colour).trim() || '#888';
    g.lineWidth = 2 * ratio;
    g.beginPath();
    let previous;
    for (const p of shown) {
      const value = p[column];
      if (value === null) {
        previous = undefined;
        continue;
      }
      if (previous === undefined || p[0] - previous > 5000) g.moveTo(x(p[0]), y(value));
      else g.lineTo(x(p[0]), y(value));
      previous = p[0];
    }
    g.stroke();
  }
  canvas.dataset.points = String(shown.length);
}

function point(s) {
  const m = s.memory;
  return [new Date(s.time).getTime(), s.cpu.usage === undefined ? null : s.cpu.usage, m.total > 0 ? (m.used / m.total) * 100 : null];
}

// A sample older than the one shown (the first fetch answered after the stream) is left out.
function show(s, fromStream) {
  const t = new Date(s.time).getTime();
  if (t <= shownTime) return;
  shownTime = t;
  if (!history.length || history[history.length - 1][0] < t) history.push(point(s));
  while (history.length && history[0][0] < t - CHART_MS) history.shift();
  render(s);
  if (fromStream) {
    updates += 1;
    document.body.dataset.updates = String(updates);
  }
}

function status(text) {
  document.getElementById('status').textContent = text;
}

fetch('/api/sample', { cache: 'no-store' })
  .then((r) => r.json())
  .then((s) => {
    if (s.error) return status('no sample: ' + s.error);
    for (const p of s.history || []) if (!history.length || history[history.length - 1][0] < p[0]) history.push(p);
    show(s, false);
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
window.addEventListener('resize', drawChart);
`;

const SCRIPT = `'use strict';
const BYTE_UNITS = ${JSON.stringify(BYTE_UNITS)};
${humanBytes.toString()}
${percentText.toString()}
${loadLevel.toString()}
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
<h2>CPU and memory, last 5 minutes</h2><canvas id="chart" data-points="0"></canvas>
<div class="legend dim"><span class="cpu">CPU</span><span class="mem">memory in use</span></div>
<h2>Volumes</h2><div id="volumes"></div>
<h2>Disks and network</h2><div id="devices"></div>
<h2>Processes <span id="process-count" class="dim"></span></h2><div id="processes"></div>
<footer class="dim">Every second from <code>/api/events</code>; one sample as JSON at <code>/api/sample</code>; Prometheus metrics at <a href="/metrics">/metrics</a>.</footer>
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

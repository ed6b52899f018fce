// What `norvane top` shows, as pure functions: a monitor sample, the view's state (sort order,
// name filter, scroll position) and the terminal's size become the lines of one screen, and a
// key becomes the next state. Nothing here reads a clock, a terminal or the system, so the tests
// call it with samples of their own.
'use strict';
const { humanBytes, percentText, levelColour } = require('./format.js');

const SORTS = {
  cpu: { title: 'CPU', compare: (a, b) => (b.cpuUsage ?? -1) - (a.cpuUsage ?? -1) || a.pid - b.pid },
  memory: { title: 'memory', compare: (a, b) => (b.workingSet ?? -1) - (a.workingSet ?? -1) || a.pid - b.pid },
  pid: { title: 'pid', compare: (a, b) => a.pid - b.pid },
  name: {
    title: 'name',
    compare: (a, b) => String(a.name).toLowerCase().localeCompare(String(b.name).toLowerCase()) || a.pid - b.pid,
  },
};
const SORT_KEYS = { c: 'cpu', m: 'memory', p: 'pid', n: 'name' };

function initialView() {
  return { sort: 'cpu', filter: '', editing: false, scroll: 0 };
}

// --- text within a width ------------------------------------------------------------------------

// Control characters of a name (a process may be named anything) would move the cursor.
function printable(text) {
  return String(text).replace(/[\u0000-\u001f\u007f-\u009f]/g, '?');
}

function fit(text, width) {
  const chars = [...text];
  if (chars.length <= width) return text + ' '.repeat(width - chars.length);
  return width <= 1 ? chars.slice(0, width).join('') : `${chars.slice(0, width - 1).join('')}~`;
}

function right(text, width) {
  const chars = [...text];
  return chars.length >= width ? chars.slice(0, width).join('') : ' '.repeat(width - chars.length) + text;
}

// A line of segments [text, format?], cut or padded to exactly `width` characters before styling.
function line(segments, width, style) {
  let left = width;
  let out = '';
  for (const [text, format] of segments) {
    if (left <= 0) break;
    const chars = [...text];
    const piece = chars.length > left ? chars.slice(0, left).join('') : text;
    left -= [...piece].length;
    out += format ? style(format, piece) : piece;
  }
  return out + ' '.repeat(left);
}

function rate(bytesPerSecond) {
  return bytesPerSecond === undefined ? '-' : `${humanBytes(bytesPerSecond)}/s`;
}

// A bar of `width` characters for a percentage (absent: not measured yet).
function meter(percent, width, style) {
  if (percent === undefined) return [['[', null], ['.'.repeat(width), 'dim'], [']', null]];
  const filled = Math.max(0, Math.min(width, Math.round((percent / 100) * width)));
  return [
    ['[', null],
    ['#'.repeat(filled), levelColour(percent)],
    ['.'.repeat(width - filled), null],
    [']', null],
  ];
}

function pct(percent) {
  return percent === undefined ? '-' : percentText(percent);
}

// --- the parts of the screen --------------------------------------------------------------------

// One bar per logical processor, in as many columns as fit; `maxRows` rows at most. With too many
// processors for bars, each gets one character whose height shows its load.
function processorLines(processors, width, maxRows, style) {
  const count = processors.length;
  if (count === 0) return [line([['CPU  no processor figures', null]], width, style)];
  const label = String(Math.max(...processors.map((p) => p.cpu))).length;
  const cellMin = label + 1 + 2 + 4 + 1 + 7; // "12 [####] 100.0 %"
  // Cells of about 30 characters, more and narrower ones while the rows would not fit.
  for (let columns = Math.min(count, Math.max(1, Math.floor((width + 1) / 31))); columns <= count; columns += 1) {
    const rows = Math.ceil(count / columns);
    const cell = Math.floor((width - (columns - 1)) / columns);
    if (cell < cellMin) break;
    if (rows > maxRows) continue;
    const barWidth = cell - (label + 1 + 2 + 1 + 7);
    const lines = [];
    for (let r = 0; r < rows; r += 1) {
      const segments = [];
      for (let c = 0; c < columns; c += 1) {
        const p = processors[c * rows + r];
        if (!p) break;
        if (c > 0) segments.push([' ', null]);
        segments.push([right(String(p.cpu), label) + ' ', 'dim'], ...meter(p.usage, barWidth, style));
        segments.push([` ${right(pct(p.usage), 7)}`, null]);
      }
      lines.push(line(segments, width, style));
    }
    return lines;
  }
  // Compact: "CPU " then one character a processor, as many lines as needed.
  const glyphs = '_.:-=+*#%@';
  const perLine = Math.max(1, width - 4);
  const lines = [];
  for (let start = 0; start < count; start += perLine) {
    const cells = processors.slice(start, start + perLine).map((p) => {
      if (p.usage === undefined) return ['?', 'dim'];
      const level = Math.min(glyphs.length - 1, Math.ceil((p.usage / 100) * (glyphs.length - 1)));
      return [glyphs[level], levelColour(p.usage)];
    });
    lines.push(line([[start === 0 ? 'CPU ' : '    ', 'dim'], ...cells], width, style));
  }
  return lines.slice(0, Math.max(1, maxRows));
}

function usageLine(title, percent, text, width, style) {
  const barWidth = Math.max(4, Math.min(30, width - 12 - text.length - 3));
  return line([[`${title.padEnd(6)}`, 'cyan'], ...meter(percent, barWidth, style), [` ${right(pct(percent), 7)}  ${text}`, null]], width, style);
}

function memoryLines(memory, width, style) {
  if (!memory) return [line([['Mem   no figures', null]], width, style)];
  const share = (used, total) => (total > 0 ? (used / total) * 100 : undefined);
  const lines = [
    usageLine(
      'Mem',
      share(memory.used, memory.total),
      `${humanBytes(memory.used)} of ${humanBytes(memory.total)} · ${humanBytes(memory.available)} available`,
      width,
      style,
    ),
  ];
  if (memory.swapTotal === undefined) {
    lines.push(line([['Swap  ', 'cyan'], ['none', null]], width, style));
  } else {
    lines.push(
      usageLine('Swap', share(memory.swapUsed, memory.swapTotal), `${humanBytes(memory.swapUsed)} of ${humanBytes(memory.swapTotal)}`, width, style),
    );
  }
  return lines;
}

// Volumes, disks and interfaces: one line each, as many as `budget` allows; the rest counted.
function deviceLines(sample, width, budget, style) {
  const items = [];
  for (const v of sample.volumes || []) {
    const used = v.totalBytes > 0 ? ((v.totalBytes - v.freeBytes) / v.totalBytes) * 100 : undefined;
    const label = v.label ? ` "${printable(v.label)}"` : '';
    items.push(
      usageLine(printable(v.mount), used, `${humanBytes(v.availableBytes)} free of ${humanBytes(v.totalBytes)}${label}`, width, style),
    );
  }
  for (const d of sample.disks || []) {
    items.push(
      line([['disk  ', 'cyan'], [fit(printable(d.name), 16), null], [`  read ${right(rate(d.readBytesPerSecond), 12)}  write ${right(rate(d.writeBytesPerSecond), 12)}`, null]], width, style),
    );
  }
  if ((sample.disks || []).length === 0) items.push(line([['disk  ', 'cyan'], ['no transfer figures from this system', 'dim']], width, style));
  const traffic = (what, n, note) =>
    line([['net   ', 'cyan'], [fit(what, 16), null], [`  in ${right(rate(n.receivedBytesPerSecond), 12)}  out ${right(rate(n.sentBytesPerSecond), 12)}`, null], [note, 'dim']], width, style);
  // The machine's traffic is the physical adapters' (the monitor's sums); a virtual adapter's or a
  // tunnel's crosses a physical one as well, so those lines are marked and left out of it.
  if (sample.network && (sample.interfaces || []).length > 0) {
    const count = sample.network.interfaces;
    items.push(traffic('all physical', sample.network, `  ${count} adapter${count === 1 ? '' : 's'}`));
  }
  for (const n of sample.interfaces || []) {
    const notes = [n.kind && n.kind !== 'physical' ? n.kind : '', n.up ? '' : 'down'].filter(Boolean);
    items.push(traffic(printable(n.name), n, notes.length ? `  (${notes.join(', ')})` : ''));
  }
  if (items.length <= budget) return items;
  if (budget <= 0) return [];
  return [...items.slice(0, budget - 1), line([[`... ${items.length - budget + 1} more devices (a taller terminal shows them)`, 'dim']], width, style)];
}

// The process table's columns, the rightmost dropped first when the terminal is narrow.
const COLUMNS = [
  { title: 'PID', width: 7, text: (p) => String(p.pid), align: right },
  { title: 'NAME', width: 0, text: (p) => printable(p.name), align: fit },
  { title: 'CPU %', width: 7, text: (p) => (p.cpuUsage === undefined ? '-' : p.cpuUsage.toFixed(1)), align: right },
  { title: 'MEM', width: 10, text: (p) => (p.workingSet === undefined ? '-' : humanBytes(p.workingSet)), align: right },
  { title: 'THR', width: 5, text: (p) => (p.threads === undefined ? '-' : String(p.threads)), align: right },
  { title: 'HND', width: 6, text: (p) => (p.handles === undefined ? '-' : String(p.handles)), align: right },
  { title: 'READ', width: 12, text: (p) => rate(p.readBytesPerSecond), align: right },
  { title: 'WRITE', width: 12, text: (p) => rate(p.writeBytesPerSecond), align: right },
];
const NAME_MIN = 12;

function tableColumns(width) {
  const shown = [...COLUMNS];
  const total = () => shown.reduce((sum, c) => sum + (c.width || NAME_MIN) + 1, 0);
  while (shown.length > 3 && total() > width) shown.pop();
  const fixed = shown.reduce((sum, c) => sum + c.width + 1, 0);
  return shown.map((c) => (c.width ? c : { ...c, width: Math.max(4, width - fixed) }));
}

function rowText(columns, cells) {
  return columns.map((c, i) => c.align(cells[i], c.width)).join(' ');
}

// The processes the view shows, in its order.
function visibleProcesses(processes, view) {
  const needle = view.filter.toLowerCase();
  const kept = needle ? processes.filter((p) => String(p.name).toLowerCase().includes(needle)) : [...processes];
  return kept.sort(SORTS[view.sort].compare);
}

// --- the screen ---------------------------------------------------------------------------------

// The lines of one screen for `sample` (undefined before the first), exactly `size.rows` lines of
// `size.columns` characters (not counting styling). With rows undefined, every process is listed
// (the plain sample of --once). Returns the lines and what scrolling needs: the rows of the table
// shown at once and the number of processes it lists.
// The sample parts the screen shows (norvane/monitor's names): top's monitor reads only these.
const TOP_PARTS = Object.freeze(['cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes']);

function renderTop(sample, view, size, style = (format, text) => text, info = {}) {
  const width = Math.max(20, size.columns);
  const height = size.rows;
  const time = sample ? `${sample.time.toISOString().slice(11, 19)} UTC` : 'starting';
  const every = info.interval === undefined ? '' : ` · every ${info.interval} s`;
  const header = [];
  header.push(line([['norvane top', 'bold'], [` · ${time}${every}`, null]], width, style));
  if (!sample) {
    header.push(line([['taking the first reading...', 'dim']], width, style));
    return finish(header, [], view, { width, height, style, rows: [], count: 0 });
  }
  const processors = (sample.cpu && sample.cpu.processors) || [];
  const cpuUsage = sample.cpu && sample.cpu.usage;
  header.push(usageLine('CPU', cpuUsage, `${processors.length} logical processors`, width, style));
  const limited = height !== undefined;
  header.push(...processorLines(processors, width, limited ? Math.max(1, Math.floor(height / 4)) : Infinity, style));
  header.push(...memoryLines(sample.memory, width, style));
  // What is left for the devices, keeping at least a few table rows (plus its header and the
  // status line).
  const tableMin = 5;
  const deviceBudget = limited ? height - header.length - tableMin - 2 : Infinity;
  header.push(...deviceLines(sample, width, deviceBudget, style));
  const rows = visibleProcesses(sample.processes || [], view);
  return finish(header, rows, view, { width, height, style, count: rows.length });
}

function finish(header, rows, view, { width, height, style }) {
  const columns = tableColumns(width);
  const lines = [...header];
  lines.push(line([[rowText(columns, columns.map((c) => c.title)), 'inverse']], width, style));
  const pageRows = height === undefined ? rows.length : Math.max(0, height - lines.length - 1);
  const maxScroll = Math.max(0, rows.length - pageRows);
  const scroll = Math.min(Math.max(0, view.scroll), maxScroll);
  for (const p of rows.slice(scroll, scroll + pageRows)) {
    const cells = columns.map((c) => c.text(p));
    lines.push(line([[rowText(columns, cells), null]], width, style));
  }
  if (height !== undefined) {
    while (lines.length < height - 1) lines.push(' '.repeat(width));
    lines.push(statusLine(view, rows.length, scroll, pageRows, width, style));
  }
  // A terminal shorter than the header shows what fits.
  return { lines: height === undefined ? lines : lines.slice(0, Math.max(1, height)), pageRows, count: rows.length, scroll };
}

function statusLine(view, count, scroll, pageRows, width, style) {
  const shown = count === 0 ? 'no process' : `${scroll + 1}-${Math.min(count, scroll + pageRows)} of ${count}`;
  if (view.editing) {
    return line([['filter by name: ', 'bold'], [`${view.filter}_`, null], ['  Enter keeps it (none: all processes)', 'dim']], width, style);
  }
  const filter = view.filter ? ` · name has "${view.filter}"` : '';
  return line(
    [[`${shown} · by ${SORTS[view.sort].title}${filter}`, 'bold'], ['  q quit  c m p n sort  / filter  arrows PgUp PgDn scroll', 'dim']],
    width,
    style,
  );
}

// The next state after a key (readline's keypress: { name, sequence, ctrl }), and whether the
// key asks to quit. `page` is the number of table rows shown at once.
function applyKey(view, key, page = 10) {
  const name = key && key.name;
  const text = key && key.sequence;
  if (key && key.ctrl && name === 'c') return { view, quit: true };
  if (view.editing) {
    if (name === 'return' || name === 'enter') return { view: { ...view, editing: false }, quit: false };
    if (name === 'escape') return { view: { ...view, editing: false, filter: '', scroll: 0 }, quit: false };
    if (name === 'backspace') return { view: { ...view, filter: [...view.filter].slice(0, -1).join(''), scroll: 0 }, quit: false };
    if (typeof text === 'string' && [...text].length === 1 && !/[\u0000-\u001f\u007f]/.test(text) && !key.ctrl && !key.meta) {
      return { view: { ...view, filter: view.filter + text, scroll: 0 }, quit: false };
    }
    return { view, quit: false };
  }
  if (name === 'q' || name === 'escape') return { view, quit: name === 'q' };
  if (SORT_KEYS[name] && !key.ctrl) return { view: { ...view, sort: SORT_KEYS[name], scroll: 0 }, quit: false };
  // A new filter each time: "/" and Enter alone clear it (Esc may not reach a console program).
  if (text === '/') return { view: { ...view, editing: true, filter: '', scroll: 0 }, quit: false };
  const moves = { up: -1, down: 1, pageup: -page, pagedown: page, home: -Infinity, end: Infinity };
  if (moves[name] !== undefined) {
    const next = view.scroll + moves[name];
    return { view: { ...view, scroll: Number.isFinite(next) ? Math.max(0, next) : next > 0 ? Number.MAX_SAFE_INTEGER : 0 }, quit: false };
  }
  return { view, quit: false };
}

module.exports = { initialView, renderTop, applyKey, visibleProcesses, SORTS, TOP_PARTS };

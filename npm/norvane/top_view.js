// What `norvane top` shows, as pure functions: a monitor sample, the view's state (sort column and
// direction, name filter, tree or list, the second column's content, the selected process, the
// detail screen, a question before ending a process) and the terminal's size become the lines of
// one screen, and a key becomes the next state. The processes' details (command line, owner) are
// handed in by the caller, who fetches them. Nothing here reads a clock, a terminal or the
// system, so the tests call it with samples of their own.
'use strict';
const { humanBytes, humanDuration, percentText, levelColour } = require('./format.js');

const byNumber = (field) => (a, b) => (b[field] ?? -1) - (a[field] ?? -1) || a.pid - b.pid;
// The table's sort orders, one for each of its columns, each in its natural direction (figures
// largest first, pid and text from the start); `reverse` turns any of them round. `name` sorts by
// the second column's text, whatever it shows (name, command line or user).
const SORTS = {
  pid: { title: 'pid', compare: (a, b) => a.pid - b.pid },
  name: {
    title: 'name',
    compare: (a, b, text = (p) => p.name) =>
      String(text(a)).toLowerCase().localeCompare(String(text(b)).toLowerCase()) || a.pid - b.pid,
  },
  cpu: { title: 'CPU', compare: byNumber('cpuUsage') },
  memory: { title: 'memory', compare: byNumber('workingSet') },
  threads: { title: 'threads', compare: byNumber('threads') },
  handles: { title: 'handles', compare: byNumber('handles') },
  read: { title: 'read rate', compare: byNumber('readBytesPerSecond') },
  write: { title: 'write rate', compare: byNumber('writeBytesPerSecond') },
};
// The columns' order, which < and > step through.
const SORT_ORDER = Object.keys(SORTS);
const SORT_KEYS = { c: 'cpu', m: 'memory', p: 'pid', n: 'name' };
// What the second column shows, in the order the u key steps through.
const NAME_COLUMNS = ['name', 'command', 'user'];

function initialView() {
  return {
    sort: 'cpu',
    reverse: false,
    filter: '',
    editing: false,
    scroll: 0,
    // The selected process by pid, so that it stays selected while the rows move; undefined: the
    // first row shown.
    selected: undefined,
    column: 'name',
    tree: false,
    // 'list', or 'detail' for the process `detailPid`.
    screen: 'list',
    detailPid: undefined,
    // The process a "y" would end, while the question is asked: { pid, name }.
    confirm: undefined,
    // One line of news for the status line (a process ended, or why not), until the next key.
    message: '',
  };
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
  // Loopback and interfaces that are down carry nothing worth a line.
  for (const n of (sample.interfaces || []).filter((i) => i.kind !== 'loopback' && i.up !== false)) {
    const notes = [n.kind && n.kind !== 'physical' ? n.kind : ''].filter(Boolean);
    items.push(traffic(printable(n.name), n, notes.length ? `  (${notes.join(', ')})` : ''));
  }
  items.push(...sensorLines(sample, width, style));
  if (items.length <= budget) return items;
  if (budget <= 0) return [];
  return [...items.slice(0, budget - 1), line([[`... ${items.length - budget + 1} more devices (a taller terminal shows them)`, 'dim']], width, style)];
}

// The temperatures and the power source, each only where the sample has them (the system gives
// them): a line per sensor, and one for the power source with the charge and the time left.
function sensorLines(sample, width, style) {
  const lines = [];
  for (const t of sample.temperatures || []) {
    const note = t.source === 'gpu' ? '  (GPU)' : '';
    lines.push(line([['temp  ', 'cyan'], [fit(printable(t.name), 16), null], [`  ${right(`${t.celsius.toFixed(1)} C`, 8)}`, null], [note, 'dim']], width, style));
  }
  const p = sample.power;
  if (p) {
    const source = p.onBattery === undefined ? 'source unknown' : p.onBattery ? 'on battery' : 'on mains';
    const parts = [source];
    if (p.percent !== undefined) parts.push(`${Math.round(p.percent)} % charged`);
    if (p.remainingSeconds !== undefined) parts.push(`${humanDuration(p.remainingSeconds)} left`);
    lines.push(line([['power ', 'cyan'], [parts.join(', '), null]], width, style));
  }
  return lines;
}

// The second column's text for a process: its name, or from its detail (when fetched) its
// command line or owner. `detailOf(pid)` gives the fetched detail or undefined.
function nameText(p, column, detailOf) {
  if (column === 'name') return p.name;
  const d = detailOf(p.pid);
  if (column === 'command') return d && d.commandLine !== undefined ? d.commandLine : p.name;
  if (!d) return '...';
  if (d.user !== undefined) return d.domain ? `${d.domain}\\${d.user}` : d.user;
  return d.accessDenied ? '(access denied)' : '-';
}

// The process table's columns, the rightmost dropped first when the terminal is narrow. Each
// column's sort order is that of SORTS under the same name.
const COLUMNS = [
  { sort: 'pid', title: 'PID', width: 7, text: (r) => String(r.p.pid), align: right },
  { sort: 'name', title: 'NAME', width: 0, text: (r) => r.prefix + printable(r.name), align: fit },
  { sort: 'cpu', title: 'CPU %', width: 7, text: (r) => (r.p.cpuUsage === undefined ? '-' : r.p.cpuUsage.toFixed(1)), align: right },
  { sort: 'memory', title: 'MEM', width: 10, text: (r) => (r.p.workingSet === undefined ? '-' : humanBytes(r.p.workingSet)), align: right },
  { sort: 'threads', title: 'THR', width: 5, text: (r) => (r.p.threads === undefined ? '-' : String(r.p.threads)), align: right },
  { sort: 'handles', title: 'HND', width: 6, text: (r) => (r.p.handles === undefined ? '-' : String(r.p.handles)), align: right },
  { sort: 'read', title: 'READ', width: 12, text: (r) => rate(r.p.readBytesPerSecond), align: right },
  { sort: 'write', title: 'WRITE', width: 12, text: (r) => rate(r.p.writeBytesPerSecond), align: right },
];
const NAME_MIN = 12;
const NAME_TITLES = { name: 'NAME', command: 'COMMAND', user: 'USER' };

// The columns that fit `width`, after the one character that marks the selected row.
function tableColumns(width, column = 'name') {
  const shown = COLUMNS.map((c) => (c.sort === 'name' ? { ...c, title: NAME_TITLES[column] } : c));
  const usable = width - 1;
  const total = () => shown.reduce((sum, c) => sum + (c.width || NAME_MIN) + 1, 0);
  while (shown.length > 3 && total() > usable) shown.pop();
  const fixed = shown.reduce((sum, c) => sum + c.width + 1, 0);
  return shown.map((c) => (c.width ? c : { ...c, width: Math.max(4, usable - fixed) }));
}

function rowText(columns, cells) {
  return columns.map((c, i) => c.align(cells[i], c.width)).join(' ');
}

// Rows as the tree of parents and children: each process under its parent (a parent that started
// after it is an earlier holder of a reused pid, not its parent), siblings in the sort order,
// each row's name prefixed by its branch.
function treeRows(rows) {
  const byPid = new Map(rows.map((r) => [r.p.pid, r]));
  const children = new Map();
  const roots = [];
  for (const r of rows) {
    const parent = byPid.get(r.p.parentPid);
    const older = parent && !(parent.p.startTime && r.p.startTime && parent.p.startTime > r.p.startTime);
    if (parent && parent !== r && older) {
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(r);
    } else {
      roots.push(r);
    }
  }
  const out = [];
  const seen = new Set();
  const walk = (r, lead, branch) => {
    if (seen.has(r)) return;
    seen.add(r);
    out.push({ ...r, prefix: lead + branch });
    const kids = children.get(r) || [];
    const next = lead + (branch === '' ? '' : branch === '`- ' ? '   ' : '|  ');
    kids.forEach((k, i) => walk(k, next, i === kids.length - 1 ? '`- ' : '|- '));
  };
  for (const r of roots) walk(r, '', '');
  // Processes in a loop of parents (pids reused in a ring) have no root: listed at the end.
  for (const r of rows) walk(r, '', '');
  return out;
}

// The rows the view shows, in its order: { p, name, prefix }, `name` the second column's text.
function visibleRows(processes, view, detailOf = () => undefined) {
  const needle = view.filter.toLowerCase();
  const kept = needle ? processes.filter((p) => String(p.name).toLowerCase().includes(needle)) : [...processes];
  const rows = kept.map((p) => ({ p, name: nameText(p, view.column, detailOf), prefix: '' }));
  const compare = SORTS[view.sort].compare;
  const named = new Map(rows.map((r) => [r.p, r.name]));
  const ordered = (a, b) => compare(a.p, b.p, (p) => named.get(p));
  rows.sort(view.reverse ? (a, b) => ordered(b, a) : ordered);
  return view.tree ? treeRows(rows) : rows;
}

// The processes the view shows, in its order.
function visibleProcesses(processes, view, detailOf) {
  return visibleRows(processes, view, detailOf).map((r) => r.p);
}

// --- the screen ---------------------------------------------------------------------------------

// The lines of one screen for `sample` (undefined before the first), exactly `size.rows` lines of
// `size.columns` characters (not counting styling). With rows undefined, every process is listed
// (the plain sample of --once). `info.detailOf(pid)` gives a process's fetched detail (or
// undefined). Returns the lines and what scrolling and fetching need: the rows of the table shown
// at once, the number of processes it lists, the scroll position, and the pids on the screen.
// The sample parts the screen shows (norvane/monitor's names): top's monitor reads only these.
const TOP_PARTS = Object.freeze(['cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'temperatures', 'power']);

function renderTop(sample, view, size, style = (format, text) => text, info = {}) {
  const width = Math.max(20, size.columns);
  const height = size.rows;
  const detailOf = info.detailOf || (() => undefined);
  const time = sample ? `${sample.time.toISOString().slice(11, 19)} UTC` : 'starting';
  const every = info.interval === undefined ? '' : ` · every ${info.interval} s`;
  const header = [];
  header.push(line([['norvane top', 'bold'], [` · ${time}${every}`, null]], width, style));
  if (!sample) {
    header.push(line([['taking the first reading...', 'dim']], width, style));
    return finish(header, [], view, { width, height, style });
  }
  if (view.screen === 'detail') return detailScreen(header, sample, view, { width, height, style, detailOf });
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
  const rows = visibleRows(sample.processes || [], view, detailOf);
  return finish(header, rows, view, { width, height, style });
}

function finish(header, rows, view, { width, height, style }) {
  const columns = tableColumns(width, view.column);
  const lines = [...header];
  lines.push(line([[` ${rowText(columns, columns.map((c) => c.title))}`, 'inverse']], width, style));
  // Below the table: the keys' line and the status line.
  const pageRows = height === undefined ? rows.length : Math.max(0, height - lines.length - 2);
  // The selection stays in view: the page moves to it when it moved past either end.
  let index = rows.findIndex((r) => r.p.pid === view.selected);
  let scroll = Math.min(Math.max(0, view.scroll), Math.max(0, rows.length - pageRows));
  if (index >= 0 && pageRows > 0) {
    if (index < scroll) scroll = index;
    if (index >= scroll + pageRows) scroll = index - pageRows + 1;
  } else {
    index = rows.length > 0 ? scroll : -1;
  }
  const shownRows = rows.slice(scroll, scroll + pageRows);
  shownRows.forEach((r, i) => {
    const cells = columns.map((c) => c.text(r));
    const chosen = scroll + i === index && height !== undefined;
    lines.push(line([[`${chosen ? '>' : ' '}${rowText(columns, cells)}`, chosen ? 'inverse' : null]], width, style));
  });
  if (height !== undefined) {
    while (lines.length < height - 2) lines.push(' '.repeat(width));
    lines.push(line([[LIST_KEYS, 'dim']], width, style));
    lines.push(statusLine(view, rows.length, scroll, pageRows, width, style));
  }
  // A terminal shorter than the header shows what fits.
  return {
    lines: height === undefined ? lines : lines.slice(0, Math.max(1, height)),
    pageRows,
    count: rows.length,
    scroll,
    selectedPid: index >= 0 ? rows[index].p.pid : undefined,
    pids: rows.map((r) => r.p.pid),
    shownPids: shownRows.map((r) => r.p.pid),
  };
}

// The keys, as the footer lists them.
const LIST_KEYS = 'q quit  arrows select  Enter detail  k end  c m p n < > sort  i reverse  t tree  u column  / filter';
const DETAIL_KEYS = 'Esc q back  k end this process  up/down the previous or next process';

function statusLine(view, count, scroll, pageRows, width, style) {
  if (view.confirm) {
    return line(
      [[`End process ${view.confirm.pid} (${printable(view.confirm.name)})?`, 'bold'], ['  y ends it, any other key keeps it', 'dim']],
      width,
      style,
    );
  }
  if (view.editing) {
    return line([['filter by name: ', 'bold'], [`${view.filter}_`, null], ['  Enter keeps it (none: all processes)', 'dim']], width, style);
  }
  const shown = count === 0 ? 'no process' : `${scroll + 1}-${Math.min(count, scroll + pageRows)} of ${count}`;
  const order = `by ${SORTS[view.sort].title}${view.reverse ? ' reversed' : ''}${view.tree ? ' · tree' : ''}`;
  const filter = view.filter ? ` · name has "${view.filter}"` : '';
  const news = view.message ? [[`  ${printable(view.message)}`, 'yellow']] : [];
  return line([[`${shown} · ${order}${filter}`, 'bold'], ...news], width, style);
}

// One process on the whole screen: its row of the sample and its detail, when fetched.
function detailScreen(header, sample, view, { width, height, style, detailOf }) {
  const p = (sample.processes || []).find((x) => x.pid === view.detailPid);
  const d = detailOf(view.detailPid);
  const lines = [...header];
  const field = (title, value) => {
    if (value === undefined) return;
    const text = printable(value);
    const room = Math.max(8, width - 18);
    // Long values (a command line) go on as many lines as they need.
    for (let at = 0, first = true; first || at < text.length; at += room, first = false) {
      lines.push(line([[first ? `${title.padEnd(17)} ` : ' '.repeat(18), first ? 'cyan' : null], [text.slice(at, at + room), null]], width, style));
    }
  };
  if (!p) {
    lines.push(line([[`process ${view.detailPid} has ended`, 'bold']], width, style));
  } else {
    lines.push(line([[`process ${p.pid} · ${printable(p.name)}`, 'bold']], width, style));
    const count = (n) => (n === undefined ? undefined : String(n));
    const bytes = (n) => (n === undefined ? undefined : humanBytes(n));
    field('parent', String(p.parentPid));
    if (!d) field('detail', 'being read...');
    if (d && d.accessDenied) field('access', 'denied: only the figures every process shows');
    if (d) {
      field('command line', d.commandLine);
      field('executable', d.executablePath);
      field('user', d.user === undefined ? undefined : d.domain ? `${d.domain}\\${d.user}` : d.user);
      field('priority', d.priorityClass);
    }
    field('started', p.startTime instanceof Date ? p.startTime.toISOString().replace('T', ' ').slice(0, 19) + ' UTC' : undefined);
    field('CPU', p.cpuUsage === undefined ? undefined : `${p.cpuUsage.toFixed(1)} % of one processor`);
    field('CPU time', `${((p.userSeconds || 0) + (p.kernelSeconds || 0)).toFixed(2)} s (user ${(p.userSeconds || 0).toFixed(2)} s)`);
    // The detail's figures are the newer; the sample's stand in until it is read.
    const pick = (k) => (d && d[k] !== undefined ? d[k] : p[k]);
    field('working set', bytes(p.workingSet));
    field('private bytes', bytes(pick('privateBytes')));
    field('page faults', count(pick('pageFaults')));
    field('threads', count(pick('threads')));
    field('handles', count(pick('handles')));
    const ops = (k) => count(pick(k)) ?? '-';
    if (pick('readBytes') !== undefined) field('read', `${humanBytes(pick('readBytes'))} in ${ops('readOperations')} operations · ${rate(p.readBytesPerSecond)}`);
    if (pick('writeBytes') !== undefined) field('written', `${humanBytes(pick('writeBytes'))} in ${ops('writeOperations')} operations · ${rate(p.writeBytesPerSecond)}`);
    if (pick('otherBytes') !== undefined) field('other I/O', `${humanBytes(pick('otherBytes'))} in ${ops('otherOperations')} operations`);
    if (pick('readBytes') === undefined) field('I/O', 'no figures from this system');
  }
  const body = height === undefined ? lines : lines.slice(0, Math.max(1, height - 1));
  if (height !== undefined) {
    while (body.length < height - 1) body.push(' '.repeat(width));
    body.push(
      view.confirm
        ? statusLine(view, 0, 0, 0, width, style)
        : line([[`detail of ${view.detailPid}`, 'bold'], ...(view.message ? [[`  ${printable(view.message)}`, 'yellow']] : []), [`  ${DETAIL_KEYS}`, 'dim']], width, style),
    );
  }
  return { lines: body, pageRows: 0, count: 0, scroll: view.scroll, selectedPid: view.detailPid, pids: [], shownPids: p ? [p.pid] : [] };
}

// The next state after a key (readline's keypress: { name, sequence, ctrl }), whether the key
// asks to quit, and the process it asks to end (after its confirmation). `page` is the number of
// table rows shown at once; `shown` what the last screen showed ({ pids, selectedPid }), for the
// keys that move the selection or act on it.
function applyKey(view, key, page = 10, shown = {}) {
  const name = key && key.name;
  const text = key && key.sequence;
  const next = (changes) => ({ view: { ...view, message: '', ...changes }, quit: false });
  if (key && key.ctrl && name === 'c') return { view, quit: true };
  if (view.confirm) {
    if (text === 'y' || text === 'Y') return { ...next({ confirm: undefined }), end: view.confirm.pid };
    return next({ confirm: undefined, message: `process ${view.confirm.pid} kept` });
  }
  if (view.editing) {
    if (name === 'return' || name === 'enter') return next({ editing: false });
    if (name === 'escape') return next({ editing: false, filter: '', scroll: 0 });
    if (name === 'backspace') return next({ filter: [...view.filter].slice(0, -1).join(''), scroll: 0 });
    if (typeof text === 'string' && [...text].length === 1 && !/[\u0000-\u001f\u007f]/.test(text) && !key.ctrl && !key.meta) {
      return next({ filter: view.filter + text, scroll: 0 });
    }
    return { view, quit: false };
  }
  const pids = shown.pids || [];
  const current = view.screen === 'detail' ? view.detailPid : shown.selectedPid ?? view.selected;
  const nameOf = (pid) => (shown.names && shown.names.get(pid)) || '';
  if (name === 'k' && current !== undefined) return next({ confirm: { pid: current, name: nameOf(current) } });
  if (view.screen === 'detail') {
    if (name === 'q' || name === 'escape' || name === 'backspace') return next({ screen: 'list', selected: view.detailPid });
    const at = pids.indexOf(view.detailPid);
    if ((name === 'up' || name === 'down') && at >= 0) {
      const to = pids[Math.max(0, Math.min(pids.length - 1, at + (name === 'up' ? -1 : 1)))];
      return next({ detailPid: to, selected: to });
    }
    return { view, quit: false };
  }
  if (name === 'q') return { view, quit: true };
  if (name === 'escape') return { view, quit: false };
  if ((name === 'return' || name === 'enter') && current !== undefined) return next({ screen: 'detail', detailPid: current, selected: current });
  if (SORT_KEYS[name] && !key.ctrl) return next({ sort: SORT_KEYS[name], scroll: 0 });
  if (text === '<' || text === '>') {
    const at = SORT_ORDER.indexOf(view.sort);
    const to = (at + (text === '>' ? 1 : SORT_ORDER.length - 1)) % SORT_ORDER.length;
    return next({ sort: SORT_ORDER[to], scroll: 0 });
  }
  if (name === 'i') return next({ reverse: !view.reverse });
  if (name === 't') return next({ tree: !view.tree });
  if (name === 'u') return next({ column: NAME_COLUMNS[(NAME_COLUMNS.indexOf(view.column) + 1) % NAME_COLUMNS.length] });
  // A new filter each time: "/" and Enter alone clear it (Esc may not reach a console program).
  if (text === '/') return next({ editing: true, filter: '', scroll: 0 });
  const moves = { up: -1, down: 1, pageup: -page, pagedown: page, home: -Infinity, end: Infinity };
  if (moves[name] !== undefined) {
    if (pids.length === 0) {
      const to = view.scroll + moves[name];
      return next({ scroll: Number.isFinite(to) ? Math.max(0, to) : to > 0 ? Number.MAX_SAFE_INTEGER : 0 });
    }
    const at = Math.max(0, pids.indexOf(current));
    const to = Math.max(0, Math.min(pids.length - 1, at + moves[name]));
    return next({ selected: pids[Number.isFinite(to) ? to : 0] });
  }
  return { view, quit: false };
}

module.exports = { initialView, renderTop, applyKey, visibleProcesses, visibleRows, SORTS, SORT_ORDER, LIST_KEYS, DETAIL_KEYS, TOP_PARTS };

// `norvane top`: the machine's state on the whole terminal, refreshed every interval from a
// monitor (norvane/monitor, or the one the caller hands in), with keys to sort, filter, select,
// show a process in detail and end it. The screen is drawn by top_view.js; this file owns the
// terminal (the alternate screen, raw keys, resizes, and putting everything back on every way
// out: q, Ctrl+C, a signal, an error) and what the screen asks of the system: the details of the
// processes on the screen (io.getProcessDetail, norvane/monitor's by default), fetched only for
// the rows shown and kept by pid and start time, and the ending of a process (io.endProcess,
// process.kill by default, which libuv makes a TerminateProcess on Windows). Not on a terminal it
// refuses, unless --once or --json asks for one plain sample.
'use strict';
const { StringDecoder } = require('node:string_decoder');
const { setTimeout: sleep } = require('node:timers/promises');
const { makeStyle } = require('./format.js');
const { initialView, renderTop, applyKey, TOP_PARTS } = require('./top_view.js');
const { readKeys } = require('./top_keys.js');

const ENTER = '\u001b[?1049h\u001b[?25l'; // the alternate screen, cursor hidden
// Cursor shown, the screen as it was; the carriage return tells Wine's console, which keeps a
// cursor of its own, that the line starts afresh.
const LEAVE = '\u001b[?25h\u001b[?1049l\r';
const PLAIN = (format, text) => text;

// A frame: from the top left corner, every line cleared to its end, lines apart by CR LF (raw
// mode may leave a bare LF to move straight down). Under Wine the console counts every character
// written, those of escape sequences too, and starts a new line once the count reaches its width
// (at the bottom row that scrolls the whole screen): so no line may come to `limit` characters
// with its escape sequences. A styled line too long for that goes out plain; padding at the end
// is left to the clearing.
function frame(styled, plainLines, limit) {
  const fitted = styled.map((text, i) => {
    for (const candidate of [text, plainLines[i]]) {
      const trimmed = candidate.replace(/ +$/, '');
      if (trimmed.length + 3 < limit) return `${trimmed}\u001b[K`;
    }
    return plainLines[i].slice(0, limit - 1);
  });
  return `\u001b[H\r${fitted.join('\r\n')}`;
}

// Milliseconds an ESC alone waits for the rest of a sequence before it is the Esc key (a
// terminal writes a sequence at once; a person takes longer between keys).
const ESCAPE_WAIT = 100;

function sizeOf(stream) {
  const [columns, rows] = typeof stream.getWindowSize === 'function' ? stream.getWindowSize() : [stream.columns, stream.rows];
  return { columns: columns || 80, rows: rows || 24 };
}

// One sample an interval after the first reading, so that its usage and rates cover that time.
async function oneSample(monitor, options) {
  await sleep(options.interval * 1000);
  return monitor.sample();
}

async function plain(options, io, monitor) {
  const sample = await oneSample(monitor, options);
  if (options.json) {
    io.stdout.write(`${JSON.stringify(sample, null, 2)}\n`);
  } else {
    const columns = (io.stdout.isTTY && sizeOf(io.stdout).columns) || 100;
    const { lines } = renderTop(sample, initialView(), { columns, rows: undefined }, PLAIN, {});
    io.stdout.write(`${lines.map((l) => l.trimEnd()).join('\n')}\n`);
  }
  return 0;
}

// A detail is kept for one process: a pid reused by a newer process is another key.
function detailKey(process) {
  return `${process.pid}@${process.startTime instanceof Date ? process.startTime.getTime() : ''}`;
}

function live(options, io, monitor) {
  const { stdin, stdout } = io;
  const style = makeStyle(stdout, io.env);
  const getProcessDetail = io.getProcessDetail || ((pid) => require('./monitor.js').getProcessDetail(pid));
  const endProcess = io.endProcess || ((pid) => process.kill(pid));
  let view = initialView();
  let sample;
  let page = 10;
  // What the last screen showed, for the keys that act on the selection.
  let shownState = {};
  const details = new Map();
  // The console's size as Node reads it, and the terminal's own answer when it gives one: Wine's
  // console keeps the size it started with, so under Wine a resize is known only from the
  // terminal. Which of the reply's figures is the width is found from the first reply, which
  // matches the console's size.
  let consoleSize = sizeOf(stdout);
  let terminalSize;
  let columnsFirst;
  let drawnSize;
  let timer;
  let escapeTimer;
  let ended = false;
  // Input not yet complete: a character cut between two reads, an escape sequence.
  const decoder = new StringDecoder('utf8');
  let pending = '';

  const processOf = (pid) => sample && (sample.processes || []).find((p) => p.pid === pid);
  const detailOf = (pid) => {
    const p = processOf(pid);
    return p ? details.get(detailKey(p)) : undefined;
  };
  // The details the screen shows and has not got: only for its rows, and only when it shows a
  // command line or an owner, or one process in detail. A call that throws leaves the row without.
  const fetchDetails = (pids) => {
    let fetched = false;
    for (const pid of pids) {
      const p = processOf(pid);
      if (!p || details.has(detailKey(p))) continue;
      let detail = null;
      try {
        detail = getProcessDetail(pid);
      } catch {
        detail = null;
      }
      details.set(detailKey(p), detail || undefined);
      fetched = true;
    }
    return fetched;
  };
  const wantsDetails = () => view.screen === 'detail' || view.column !== 'name';
  const render = (usable, drawStyle) => renderTop(sample, view, usable, drawStyle, { interval: options.interval, detailOf });

  const current = () => terminalSize || consoleSize;
  const draw = () => {
    const size = current();
    // Never the last column: a Windows console moves to the next line as soon as it is written.
    const limit = Math.min(size.columns, consoleSize.columns);
    const usable = { columns: limit - 1, rows: size.rows };
    let shown = render(usable, style);
    if (sample && wantsDetails() && fetchDetails(shown.shownPids)) shown = render(usable, style);
    const plainLines = style === PLAIN ? shown.lines : render(usable, PLAIN).lines;
    view = { ...view, scroll: shown.scroll };
    page = Math.max(1, shown.pageRows);
    shownState = {
      pids: shown.pids,
      selectedPid: shown.selectedPid,
      names: new Map(((sample && sample.processes) || []).map((p) => [p.pid, p.name])),
    };
    const resized = drawnSize && (drawnSize.columns !== size.columns || drawnSize.rows !== size.rows);
    drawnSize = size;
    // The cursor rests at home: where a terminal echoes what it is sent before Wine's console
    // has made it raw (the first size reply, seen under Wine), it echoes over the first line,
    // which the next frame draws again, and not past the last line, which would scroll the
    // screen away from where the console believes it is.
    const text = frame(shown.lines, plainLines, limit);
    // The cursor goes home in a write of its own: given it with the lines, Wine's console (seen
    // with a terminal 104 columns or wider) writes the first line where its own cursor was, on
    // the last row, before it passes the move on, and the first row is never drawn again.
    stdout.write(`${resized ? '\u001b[2J\r' : ''}${text.slice(0, text.indexOf('\r'))}`);
    stdout.write(text.slice(text.indexOf('\r')));
  };
  // The terminal's size in characters (CSI 18 t); its reply, ESC [ 8 ; a ; b t, comes in with
  // the keys (top_keys.js).
  const askSize = () => stdout.write('\u001b[18t');
  // Written synchronously at exit too, should the process end some other way.
  const restore = () => stdout.write(LEAVE);

  return new Promise((resolve, reject) => {
    const finish = (error) => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      clearTimeout(escapeTimer);
      stdin.removeListener('data', onData);
      stdout.removeListener('resize', onResize);
      for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.removeListener(signal, onSignal);
      process.removeListener('exit', restore);
      try {
        if (typeof stdin.setRawMode === 'function') stdin.setRawMode(false);
        stdin.pause();
      } finally {
        restore();
      }
      if (error) reject(error);
      else resolve(0);
    };
    // Which of the size reply's figures is the width (xterm answers rows first, tmux columns
    // first) is found from the first reply, which matches the console's size.
    function onSize([a, b]) {
      if (columnsFirst === undefined) columnsFirst = a === consoleSize.columns && b === consoleSize.rows && a !== b;
      const next = columnsFirst ? { columns: a, rows: b } : { columns: b, rows: a };
      if (next.columns <= 0 || next.rows <= 0) return false;
      if (terminalSize && next.columns === terminalSize.columns && next.rows === terminalSize.rows) return false;
      terminalSize = next;
      return true;
    }
    // What the terminal sent: size replies and keys, redrawn once for all of them, and only
    // when something changed.
    function onInput(text, flush) {
      clearTimeout(escapeTimer);
      const read = readKeys(pending, text, { flush });
      pending = read.pending;
      let changed = false;
      for (const size of read.sizes) changed = onSize(size) || changed;
      for (const key of read.keys) {
        const { view: next, quit, end } = applyKey(view, key, page, shownState);
        if (quit) return finish();
        changed = changed || next !== view;
        view = next;
        if (end !== undefined) view = { ...view, message: endOne(end) };
      }
      if (pending) escapeTimer = setTimeout(() => onInput('', true), ESCAPE_WAIT);
      return changed ? draw() : undefined;
    }
    function onData(chunk) {
      onInput(typeof chunk === 'string' ? chunk : decoder.write(chunk), false);
    }
    function onResize() {
      consoleSize = sizeOf(stdout);
      terminalSize = undefined;
      draw();
    }
    function onSignal() {
      finish();
    }
    // Ends a process the person confirmed; what happened goes on the status line.
    function endOne(pid) {
      try {
        endProcess(pid);
        return `process ${pid} ended`;
      } catch (error) {
        return `process ${pid} not ended: ${error.code || error.message}`;
      }
    }
    async function tick() {
      try {
        sample = await monitor.sample();
        if (ended) return;
        // Details of processes no longer listed are dropped; the one shown on its own is read
        // afresh, its figures being those of now.
        const listed = new Set((sample.processes || []).map(detailKey));
        for (const key of details.keys()) if (!listed.has(key)) details.delete(key);
        const open = view.screen === 'detail' && processOf(view.detailPid);
        if (open) details.delete(detailKey(open));
        const measured = sizeOf(stdout);
        if (measured.columns !== consoleSize.columns || measured.rows !== consoleSize.rows) {
          consoleSize = measured;
          terminalSize = undefined;
        }
        draw();
        // Asked once input is being read: Wine's console makes the terminal raw when it starts
        // reading, and a reply that comes before is echoed.
        askSize();
        timer = setTimeout(tick, options.interval * 1000);
      } catch (error) {
        finish(error);
      }
    }

    try {
      process.on('exit', restore);
      for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, onSignal);
      stdout.write(ENTER);
      stdin.setRawMode(true);
      stdin.on('data', onData);
      stdin.resume();
      stdout.on('resize', onResize);
      draw();
      // The first sample soon, then one each interval.
      timer = setTimeout(tick, Math.min(options.interval * 1000, 500));
    } catch (error) {
      finish(error);
    }
  });
}

// Runs the view and resolves with the exit code; `createMonitor` makes the monitor it reads.
async function top(options, io, createMonitor) {
  const terminal = Boolean(io.stdout.isTTY && io.stdin && io.stdin.isTTY && typeof io.stdin.setRawMode === 'function');
  if (!options.once && !options.json && !terminal) {
    io.stderr.write('norvane: top needs a terminal for its input and output; --once or --json prints one plain sample\n');
    return 2;
  }
  const monitor = createMonitor({ parts: TOP_PARTS });
  try {
    return options.once || options.json ? await plain(options, io, monitor) : await live(options, io, monitor);
  } finally {
    monitor.close();
  }
}

module.exports = { top, frame, ENTER, LEAVE };

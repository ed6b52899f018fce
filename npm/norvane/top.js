// `norvane top`: the machine's state on the whole terminal, refreshed every interval from a
// monitor (norvane/monitor, or the one the caller hands in), with keys to sort, filter and
// scroll. The screen is drawn by top_view.js; this file owns the terminal: the alternate screen,
// raw keys, resizes, and putting everything back on every way out (q, Ctrl+C, a signal, an
// error). Not on a terminal it refuses, unless --once or --json asks for one plain sample.
'use strict';
const readline = require('node:readline');
const { setTimeout: sleep } = require('node:timers/promises');
const { makeStyle } = require('./format.js');
const { initialView, renderTop, applyKey } = require('./top_view.js');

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

// The reply to CSI 18 t, the terminal's size in characters: xterm answers rows first, tmux
// columns first.
const SIZE_REPLY = /\u001b\[8;(\d+);(\d+)t/;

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

function live(options, io, monitor) {
  const { stdin, stdout } = io;
  const style = makeStyle(stdout, io.env);
  let view = initialView();
  let sample;
  let page = 10;
  // The console's size as Node reads it, and the terminal's own answer when it gives one: Wine's
  // console keeps the size it started with, so under Wine a resize is known only from the
  // terminal. Which of the reply's figures is the width is found from the first reply, which
  // matches the console's size.
  let consoleSize = sizeOf(stdout);
  let terminalSize;
  let columnsFirst;
  let drawnSize;
  let timer;
  let ended = false;

  const current = () => terminalSize || consoleSize;
  const draw = () => {
    const size = current();
    // Never the last column: a Windows console moves to the next line as soon as it is written.
    const limit = Math.min(size.columns, consoleSize.columns);
    const usable = { columns: limit - 1, rows: size.rows };
    const shown = renderTop(sample, view, usable, style, { interval: options.interval });
    const plainLines = style === PLAIN ? shown.lines : renderTop(sample, view, usable, PLAIN, { interval: options.interval }).lines;
    view = { ...view, scroll: shown.scroll };
    page = Math.max(1, shown.pageRows);
    const resized = drawnSize && (drawnSize.columns !== size.columns || drawnSize.rows !== size.rows);
    drawnSize = size;
    stdout.write(`${resized ? '\u001b[2J\r' : ''}${frame(shown.lines, plainLines, limit)}`);
  };
  const askSize = () => stdout.write('\u001b[18t');
  // Written synchronously at exit too, should the process end some other way.
  const restore = () => stdout.write(LEAVE);

  return new Promise((resolve, reject) => {
    const finish = (error) => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      stdin.removeListener('keypress', onKey);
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
    function onData(chunk) {
      const m = SIZE_REPLY.exec(String(chunk));
      if (!m) return;
      const [a, b] = [Number(m[1]), Number(m[2])];
      if (columnsFirst === undefined) columnsFirst = a === consoleSize.columns && b === consoleSize.rows && a !== b;
      const next = columnsFirst ? { columns: a, rows: b } : { columns: b, rows: a };
      if (next.columns > 0 && next.rows > 0 && (!terminalSize || next.columns !== terminalSize.columns || next.rows !== terminalSize.rows)) {
        terminalSize = next;
        draw();
      }
    }
    function onKey(text, key) {
      // The terminal's answer about its size is no key.
      if (key && typeof key.sequence === 'string' && SIZE_REPLY.test(key.sequence)) return undefined;
      const { view: next, quit } = applyKey(view, key || { sequence: text }, page);
      if (quit) return finish();
      view = next;
      return draw();
    }
    function onResize() {
      consoleSize = sizeOf(stdout);
      terminalSize = undefined;
      draw();
    }
    function onSignal() {
      finish();
    }
    async function tick() {
      try {
        sample = await monitor.sample();
        if (ended) return;
        const measured = sizeOf(stdout);
        if (measured.columns !== consoleSize.columns || measured.rows !== consoleSize.rows) {
          consoleSize = measured;
          terminalSize = undefined;
        }
        draw();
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
      readline.emitKeypressEvents(stdin);
      stdin.setRawMode(true);
      stdin.on('data', onData);
      stdin.on('keypress', onKey);
      stdin.resume();
      stdout.on('resize', onResize);
      draw();
      askSize();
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
  const monitor = createMonitor();
  try {
    return options.once || options.json ? await plain(options, io, monitor) : await live(options, io, monitor);
  } finally {
    monitor.close();
  }
}

module.exports = { top, frame, ENTER, LEAVE };

// Run by top.driver.sh with the Linux node: norvane top in node.exe under Wine in a tmux pane of
// known size (prefix TOP_PREFIX, tmux server TOP_SOCKET), seen through capture-pane and driven by
// send-keys: first with the stand-in monitor (top_standin.js), whose screen the checks know, then
// with the real one beside a busy program of the test's own. Every wait is bounded; what the
// checks start is ended here, and by the driver on any path they do not get to.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..', '..');
const WORK = process.env.TOP_WORK;
const PREFIX = process.env.TOP_PREFIX;
const SOCKET = process.env.TOP_SOCKET;
const { WINE, NODE_EXE, WINE_VERSION, winePath } = require('../wine_env.js');

function tmux(...args) {
  return execFileSync('tmux', ['-L', SOCKET, ...args], { encoding: 'utf8', timeout: 10000 });
}

function capture(session) {
  return tmux('capture-pane', '-p', '-t', session).replace(/\n+$/, '').split('\n');
}

async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = probe();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`${what} within ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// A pane running `script ARGS` in node.exe, with the shell's line before and its exit code after.
function startPane(session, script, args, { columns, rows, env = {} }) {
  const vars = Object.entries({ WINEPREFIX: PREFIX, WINEDEBUG: '-all', ...env }).map(([k, v]) => `${k}='${v}'`);
  const command = `printf 'SHELL-MARK\\n'; env ${vars.join(' ')} ${WINE} '${NODE_EXE}' '${winePath(script)}' ${args.join(' ')}; echo EXIT=$?; sleep 600`;
  tmux('new-session', '-d', '-s', session, '-x', String(columns), '-y', String(rows), command);
}

// The table's rows; the selected one starts with ">".
function tableRows(lines) {
  const start = lines.findIndex((l) => /^ +PID (NAME|COMMAND|USER)/.test(l));
  return start < 0 ? [] : lines.slice(start + 1).filter((l) => /^[ >] *\d+ /.test(l));
}
const pidsOf = (lines) => tableRows(lines).map((l) => Number(/^[ >] *(\d+)/.exec(l)[1]));
const rowOf = (lines, pid) => tableRows(lines).find((l) => Number(/^[ >] *(\d+)/.exec(l)[1]) === pid);
const PROCESSOR_CELL = /(?:^| )(\d+) \[[#.]+\] +(\d+(\.\d)? %|-)/g;
const processorCells = (lines) => lines.flatMap((l) => [...l.matchAll(PROCESSOR_CELL)].map((m) => Number(m[1])));

function fits(lines, columns, rows) {
  return lines.length <= rows && lines.every((l) => [...l].length <= columns);
}

after(() => {
  try {
    tmux('kill-server');
  } catch {
    // no server left
  }
});

test('norvane top on a terminal: the screen, the keys, a resize, and the screen given back', async () => {
  const session = 'standin';
  startPane(session, path.join(__dirname, 'top_standin.js'), [], { columns: 100, rows: 30, env: { STANDIN_PROCESSORS: 6 } });
  let lines = await until('the first screen', 60, () => {
    const l = capture(session);
    return /^norvane top · /.test(l[0]) && pidsOf(l).length === 6 ? l : undefined;
  });
  assert.ok(fits(lines, 100, 30), lines.join('\n'));
  assert.deepStrictEqual(processorCells(lines).sort((a, b) => a - b), [0, 1, 2, 3, 4, 5]);
  // By CPU, the stand-in's busy program first.
  assert.strictEqual(pidsOf(lines)[0], 1200, lines.join('\n'));
  assert.match(lines[lines.length - 1], /^1-6 of 6 · by CPU/);

  tmux('send-keys', '-t', session, 'm');
  lines = await until('sorted by memory', 20, () => {
    const l = capture(session);
    return pidsOf(l)[0] === 2048 ? l : undefined;
  });
  assert.match(lines[lines.length - 1], /by memory/);

  tmux('send-keys', '-t', session, '/', 's', 'v', 'c', 'Enter');
  lines = await until('filtered by name', 20, () => {
    const l = capture(session);
    return pidsOf(l).join() === '388' && /name has "svc"/.test(l[l.length - 1]) ? l : undefined;
  });
  tmux('send-keys', '-t', session, '/', 'Enter');
  await until('the filter cleared', 20, () => pidsOf(capture(session)).length === 6);

  tmux('resize-window', '-t', session, '-x', '60', '-y', '20');
  lines = await until('the screen redrawn for 60x20', 30, () => {
    const l = capture(session);
    return fits(l, 60, 20) && /^norvane top · /.test(l[0]) && /^ +PID NAME/.test(l.find((x) => /PID/.test(x)) || '') && /of 6 · by memory/.test(l[l.length - 1]) ? l : undefined;
  });
  assert.deepStrictEqual(processorCells(lines).sort((a, b) => a - b), [0, 1, 2, 3, 4, 5], lines.join('\n'));

  tmux('send-keys', '-t', session, 'q');
  lines = await until('the command ended', 30, () => {
    const l = capture(session);
    return l.some((x) => /^EXIT=\d+$/.test(x)) ? l : undefined;
  });
  const text = lines.join('\n');
  assert.match(text, /^SHELL-MARK\nEXIT=0$/m, 'the screen as it was, then the exit code at the start of a line');
  assert.doesNotMatch(text, /norvane top|PID NAME/, 'the alternate screen is left');
  assert.doesNotMatch(text, /\u001b|\^\[|\[\?\d+[hl]/, 'no stray escape sequence');
  tmux('kill-session', '-t', session);
});

// The header's time: the stand-in's samples are a second apart from 06:00:00.
const headerTime = (lines) => {
  const m = /^norvane top · 06:00:(\d\d) UTC/.exec(lines[0] || '');
  return m ? Number(m[1]) : undefined;
};
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('at 110 columns, with size replies among the keys: the header moves on, a filter typed at a pace is what was typed, one frame a sample', async () => {
  const session = 'wide';
  const output = path.join(WORK, 'wide.out');
  // A refresh every 0.2 s: the size query goes with each, so replies come between the keys.
  startPane(session, path.join(__dirname, 'top_standin.js'), ['--interval', '0.2'], { columns: 110, rows: 30, env: { STANDIN_PROCESSORS: 6 } });
  tmux('pipe-pane', '-t', session, '-o', `cat >> '${output}'`);
  const first = await until('a sample in the header', 60, () => headerTime(capture(session)));
  const later = await until('the header moving on', 30, () => {
    const t = headerTime(capture(session));
    return t !== undefined && t > first ? t : undefined;
  });
  assert.ok(later > first);
  assert.ok(fits(capture(session), 110, 30), capture(session).join('\n'));

  // Frames are drawn for samples, not for what the terminal answers: over some samples, about
  // as many frames as samples (readline's reader drew one per character of each reply).
  const before = fs.readFileSync(output, 'latin1').split('norvane top').length;
  const from = headerTime(capture(session));
  const to = await until('five more samples', 60, () => {
    const t = headerTime(capture(session));
    return t !== undefined && t >= from + 5 ? t : undefined;
  });
  const frames = fs.readFileSync(output, 'latin1').split('norvane top').length - before;
  assert.ok(frames <= to - from + 3, `${frames} frames for ${to - from} samples`);

  for (const key of ['/', 's', 'v', 'c']) {
    tmux('send-keys', '-t', session, key);
    await pause(400);
  }
  tmux('send-keys', '-t', session, 'Enter');
  const lines = await until('filtered by what was typed', 30, () => {
    const l = capture(session);
    return /name has "svc"/.test(l[l.length - 1]) ? l : undefined;
  });
  assert.deepStrictEqual(pidsOf(lines), [388], lines.join('\n'));
  tmux('send-keys', '-t', session, 'q');
  await until('q ending the command', 30, () => capture(session).some((x) => x === 'EXIT=0'));
  tmux('kill-session', '-t', session);
});

// Ctrl+C, as each Wine lets it reach node.exe. Under Wine 8 the terminal keeps its signal keys in
// raw mode, so the key makes the kernel send SIGINT to the pane's foreground process group, which
// Wine turns into the console's Ctrl+C event. Wine 10's console host reads the terminal itself
// with signal keys off, and on the key's byte (0x03) it hands node.exe nothing and puts the
// terminal back into line mode (measured: no data, no SIGINT, echo on), so the test sends the
// signal the key sends under Wine 8, to the same process group.
function pressCtrlC(session) {
  if (WINE_VERSION === 8) {
    tmux('send-keys', '-t', session, 'C-c');
    return;
  }
  const shell = tmux('display', '-p', '-t', session, '#{pane_pid}').trim();
  const group = execFileSync('ps', ['-o', 'tpgid=', '-p', shell], { encoding: 'utf8' }).trim();
  process.kill(-Number(group), 'SIGINT');
}

test('Ctrl+C ends norvane top as q does, the screen given back (Wine 10: as the signal the key sends, its console host drops the key)', async () => {
  const session = 'interrupted';
  startPane(session, path.join(__dirname, 'top_standin.js'), [], { columns: 80, rows: 24 });
  await until('the first screen', 60, () => pidsOf(capture(session)).length === 6);
  pressCtrlC(session);
  const lines = await until('the command ended', 30, () => {
    const l = capture(session);
    return l.some((x) => /^EXIT=\d+$/.test(x)) ? l : undefined;
  });
  const text = lines.join('\n');
  assert.match(text, /^SHELL-MARK\nEXIT=0$/m);
  assert.doesNotMatch(text, /norvane top|PID NAME|\u001b|\^\[/);
  tmux('kill-session', '-t', session);
});

test('norvane top with the real monitor: a bar per logical processor, the test\'s busy program near the top', async (t) => {
  if (!fs.existsSync(path.join(ROOT, 'npm', 'norvane', 'monitor.js'))) {
    t.skip('norvane/monitor is not in this tree');
    return;
  }
  // A busy node.exe in the same prefix, which says its Windows process id.
  const pidFile = path.join(WORK, 'busy.pid');
  const busy = spawn(WINE, [NODE_EXE, '-e', `require('fs').writeFileSync(${JSON.stringify(winePath(pidFile))}, String(process.pid)); for (;;) {}`], {
    env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' },
    stdio: 'ignore',
  });
  fs.appendFileSync(path.join(WORK, 'pids'), `${busy.pid}\n`);
  try {
    const busyPid = Number(await until('the busy program started', 60, () => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8')));
    const session = 'real';
    startPane(session, path.join(ROOT, 'npm', 'norvane', 'cli.js'), ['top'], { columns: 120, rows: 40 });
    const lines = await until('the busy program among the first rows', 60, () => {
      const l = capture(session);
      return pidsOf(l).slice(0, 3).includes(busyPid) ? l : undefined;
    });
    assert.ok(fits(lines, 120, 40), lines.join('\n'));
    assert.strictEqual(processorCells(lines).length, os.cpus().length, lines.join('\n'));
    const row = rowOf(lines, busyPid);
    // Its share moves with the machine's load; that it is measured, and high, is what counts.
    assert.match(row, /node\.exe +\d+\.\d /, row);
    assert.ok(Number(/node\.exe +(\d+\.\d) /.exec(row)[1]) >= 20, row);
    tmux('send-keys', '-t', session, 'q');
    await until('the command ended', 30, () => capture(session).some((x) => x === 'EXIT=0'));
  } finally {
    busy.kill('SIGKILL');
  }
});

const lastLine = (lines) => lines[lines.length - 1] || '';
// Keys one at a time, as a person types them.
async function typeKeys(session, keys) {
  for (const key of keys) {
    tmux('send-keys', '-t', session, key);
    await pause(150);
  }
}

test('the stand-in\'s processes: tree, sort by pid reversed, the command-line column, a detail screen, and the question before one is ended', async () => {
  const session = 'processes';
  startPane(session, path.join(__dirname, 'top_standin.js'), [], { columns: 110, rows: 34 });
  await until('the first screen', 60, () => pidsOf(capture(session)).length === 6);
  assert.match(capture(session).find((l) => /^q quit/.test(l)) || '', /Enter detail +k end .*t tree +u column/, 'the keys are shown');

  await typeKeys(session, ['t']);
  let lines = await until('the tree', 20, () => {
    const l = capture(session);
    return /· tree/.test(lastLine(l)) ? l : undefined;
  });
  assert.match(rowOf(lines, 388), /^ +388 `- svchost\.exe/, lines.join('\n'));
  assert.match(rowOf(lines, 3100), /^ +3100 {4}`- <img/, lines.join('\n'));
  const order = pidsOf(lines);
  assert.strictEqual(order[order.indexOf(5000) + 1], 1200, `busy-loop right under explorer: ${order}`);

  await typeKeys(session, ['t', 'p', 'i']);
  lines = await until('by pid, reversed', 20, () => {
    const l = capture(session);
    return /by pid reversed/.test(lastLine(l)) && !/tree/.test(lastLine(l)) ? l : undefined;
  });
  assert.deepStrictEqual(pidsOf(lines), [5000, 3100, 2048, 1200, 388, 4]);

  await typeKeys(session, ['u']);
  lines = await until('the command-line column', 20, () => {
    const l = capture(session);
    return l.some((x) => /^ +PID COMMAND /.test(x)) ? l : undefined;
  });
  assert.match(rowOf(lines, 1200), /1200 "C:\\stand-in\\busy-loop\.exe" --pid 1200 /);

  // The selection starts on the first row (5000); two rows down is memory-hog.
  await typeKeys(session, ['Down', 'Down', 'Enter']);
  lines = await until('the detail screen', 20, () => {
    const l = capture(session);
    return l.some((x) => /^process 2048 · memory-hog\.exe/.test(x)) ? l : undefined;
  });
  const text = lines.join('\n');
  assert.match(text, /^command line +"C:\\stand-in\\memory-hog\.exe" --pid 2048/m);
  assert.match(text, /^user +STANDIN\\tester/m);
  assert.match(text, /^priority +normal/m);
  assert.match(lastLine(lines), /Esc q back/);
  // q goes back from the detail (a lone Esc does not reach node.exe under either Wine).
  await typeKeys(session, ['q']);
  lines = await until('back to the table, memory-hog still selected', 20, () => {
    const l = capture(session);
    const row = rowOf(l, 2048);
    return row && row.startsWith('>') ? l : undefined;
  });

  await typeKeys(session, ['k']);
  await until('the question', 20, () => /^End process 2048 \(memory-hog\.exe\)\? +y ends it/.test(lastLine(capture(session))));
  await typeKeys(session, ['n']);
  await until('kept', 20, () => /process 2048 kept/.test(lastLine(capture(session))));
  assert.ok(pidsOf(capture(session)).includes(2048));
  await typeKeys(session, ['k', 'y']);
  lines = await until('ended and gone from the table', 20, () => {
    const l = capture(session);
    return /process 2048 ended/.test(lastLine(l)) && !pidsOf(l).includes(2048) && pidsOf(l).length === 5 ? l : undefined;
  });
  tmux('send-keys', '-t', session, 'q');
  await until('the command ended', 30, () => capture(session).some((x) => x === 'EXIT=0'));
  tmux('kill-session', '-t', session);
});

test('with the real monitor: a child of the test found by name, its detail from the system, ended after k and y (it really exits)', async () => {
  const probe = path.join(process.env.NORVANE_BUILD_ROOT || path.join(ROOT, 'build'), 'win64', 'tests', 'wine', 'fixtures', 'host_processor', 'process_table_probe.exe');
  assert.ok(fs.existsSync(probe), `${probe} is built`);
  // The probe's idle child waits 60 s; the test ends it from top.
  const child = spawn(WINE, [probe, '--idle'], { env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' }, stdio: 'ignore' });
  fs.appendFileSync(path.join(WORK, 'pids'), `${child.pid}\n`);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    const session = 'ending';
    startPane(session, path.join(ROOT, 'npm', 'norvane', 'cli.js'), ['top'], { columns: 120, rows: 40 });
    await until('the first screen', 60, () => pidsOf(capture(session)).length > 0);
    await typeKeys(session, ['/', 'p', 'r', 'o', 'b', 'e', 'Enter']);
    let lines = await until('the probe alone in the table', 60, () => {
      const l = capture(session);
      return pidsOf(l).length === 1 && /process_table_probe\.exe/.test(tableRows(l)[0]) ? l : undefined;
    });
    const pid = pidsOf(lines)[0];
    await typeKeys(session, ['Enter']);
    lines = await until('its detail, read from the system', 30, () => {
      const l = capture(session);
      return l.some((x) => /^command line .*process_table_probe\.exe"? --idle/.test(x)) ? l : undefined;
    });
    const text = lines.join('\n');
    assert.match(text, new RegExp(`^process ${pid} · process_table_probe\\.exe`, 'm'));
    assert.match(text, /^executable +[A-Z]:\\.*\\process_table_probe\.exe/m);
    assert.match(text, /^user +\S+\\\S+/m);
    assert.match(text, /^priority +normal/m);
    await typeKeys(session, ['k']);
    await until('the question', 20, () => new RegExp(`^End process ${pid} \\(process_table_probe\\.exe\\)\\?`).test(lastLine(capture(session))));
    assert.deepStrictEqual([child.exitCode, child.signalCode], [null, null], 'still running when asked');
    await typeKeys(session, ['y']);
    const result = await Promise.race([exited, pause(30000).then(() => undefined)]);
    assert.ok(result, 'the child exited after y');
    await until('the screen says so', 30, () => {
      const l = capture(session);
      return new RegExp(`process ${pid} ended|process ${pid} has ended`).test(l.join('\n')) ? l : undefined;
    });
    tmux('send-keys', '-t', session, 'q');
    await until('back to the table', 20, () => /^ +PID NAME/m.test(capture(session).join('\n')));
    tmux('send-keys', '-t', session, 'q');
    await until('the command ended', 30, () => capture(session).some((x) => x === 'EXIT=0'));
  } finally {
    child.kill('SIGKILL');
  }
});

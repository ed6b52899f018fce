// norvane top's process features without a terminal, on stand-in samples: the tree from the
// parents, every column as a sort order and its reverse, the command-line and user column from
// the details handed in, the selection the arrows move, the detail screen, and the question
// before a process is ended. The terminal and the real ending are top.driver.sh's.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { PACKAGE_DIR } = require('./cli_support.js');
const standin = require('./sample_sequence.js');

const { renderTop, applyKey, initialView, SORT_ORDER } = require(path.join(PACKAGE_DIR, 'top_view.js'));

const SIZE = { columns: 110, rows: 34 };
const rowsOf = (lines) => {
  const start = lines.findIndex((l) => /^ +PID (NAME|COMMAND|USER)/.test(l));
  assert.ok(start >= 0, lines.join('\n'));
  return lines.slice(start + 1).filter((l) => /^[ >] *\d+ /.test(l));
};
const pidsOf = (lines) => rowsOf(lines).map((l) => Number(/^[ >] *(\d+)/.exec(l)[1]));
const show = (sample, view, info) => renderTop(sample, { ...initialView(), ...view }, SIZE, undefined, info);

// explorer (5000) started busy-loop (1200) and memory-hog (2048); memory-hog started the markup
// one (3100); System (4) started svchost (388). A pid whose holder is newer than its child is a
// reused one, not the parent.
function family() {
  const sample = standin.sampleAt(1);
  const parents = { 1200: 5000, 2048: 5000, 3100: 2048, 388: 4 };
  sample.processes = sample.processes.map((p) => ({ ...p, parentPid: parents[p.pid] ?? 0 }));
  return sample;
}

test('the tree: each process under its parent with its branch, siblings in the sort order, a reused pid no parent', () => {
  const sample = family();
  const lines = show(sample, { tree: true, sort: 'pid' }).lines;
  const rows = rowsOf(lines).map((l) => l.slice(0, 40).trimEnd());
  assert.deepStrictEqual(pidsOf(lines), [4, 388, 5000, 1200, 2048, 3100], lines.join('\n'));
  assert.match(rows[1], /^ +388 `- svchost\.exe$/);
  assert.match(rows[3], /^ +1200 \|- busy-loop\.exe$/);
  assert.match(rows[4], /^ +2048 `- memory-hog\.exe$/);
  assert.match(rows[5], /^ +3100    `- <img/);
  // By memory the roots and the siblings turn round (explorer and memory-hog use the most), each
  // child staying under its parent.
  assert.deepStrictEqual(pidsOf(show(sample, { tree: true, sort: 'memory' }).lines), [5000, 2048, 3100, 1200, 4, 388]);
  // A parent that started after its child holds a reused pid: the child is a root.
  const reused = family();
  reused.processes = reused.processes.map((p) => (p.pid === 5000 ? { ...p, startTime: new Date(p.startTime.getTime() + 1000) } : p));
  const rootsOnly = rowsOf(show(reused, { tree: true, sort: 'pid' }).lines).filter((l) => !/[|`]- /.test(l));
  assert.deepStrictEqual(rootsOnly.map((l) => Number(/(\d+)/.exec(l)[1])), [4, 1200, 2048, 5000]);
  // Parents in a loop (pids reused in a ring) still list every process once.
  const ring = family();
  ring.processes = ring.processes.map((p) => (p.pid === 5000 ? { ...p, parentPid: 3100 } : p));
  assert.deepStrictEqual(pidsOf(show(ring, { tree: true, sort: 'pid' }).lines).sort((a, b) => a - b), [4, 388, 1200, 2048, 3100, 5000]);
  assert.match(show(sample, { tree: true }).lines.at(-1), /· tree/);
});

test('every column is a sort order, each reversed by i; < and > step through them', () => {
  const sample = standin.sampleAt(1);
  const expected = {
    pid: [4, 388, 1200, 2048, 3100, 5000],
    name: [3100, 1200, 5000, 2048, 388, 4],
    cpu: [1200, 2048, 3100, 388, 4, 5000],
    memory: [2048, 5000, 388, 1200, 3100, 4],
    threads: [4, 5000, 2048, 388, 3100, 1200],
    handles: [4, 5000, 388, 2048, 1200, 3100],
  };
  for (const [sort, pids] of Object.entries(expected)) {
    assert.deepStrictEqual(pidsOf(show(sample, { sort }).lines), pids, sort);
    assert.deepStrictEqual(pidsOf(show(sample, { sort, reverse: true }).lines), [...pids].reverse(), `${sort} reversed`);
  }
  // The rates: the figure first, a process without one last (and first when reversed).
  const rates = standin.sampleAt(1);
  rates.processes = rates.processes.map((p, i) => ({ ...p, readBytesPerSecond: i === 2 ? undefined : i * 100, writeBytesPerSecond: 1000 - i }));
  assert.deepStrictEqual(pidsOf(show(rates, { sort: 'read' }).lines), [5000, 3100, 2048, 388, 4, 1200]);
  assert.deepStrictEqual(pidsOf(show(rates, { sort: 'write' }).lines), [4, 388, 1200, 2048, 3100, 5000]);

  let view = initialView();
  const seen = [];
  for (let i = 0; i < SORT_ORDER.length; i += 1) {
    view = applyKey(view, { name: undefined, sequence: '>' }).view;
    seen.push(view.sort);
  }
  assert.deepStrictEqual(seen, [...SORT_ORDER.slice(SORT_ORDER.indexOf('cpu') + 1), ...SORT_ORDER.slice(0, SORT_ORDER.indexOf('cpu') + 1)]);
  assert.deepStrictEqual(seen.slice().sort(), ['cpu', 'handles', 'memory', 'name', 'pid', 'read', 'threads', 'write']);
  view = applyKey(view, { name: undefined, sequence: '<' }).view;
  assert.strictEqual(view.sort, SORT_ORDER[SORT_ORDER.indexOf('cpu') - 1]);
  view = applyKey(view, { name: 'i', sequence: 'i' }).view;
  assert.strictEqual(view.reverse, true);
  assert.match(renderTop(sample, view, SIZE).lines.at(-1), /reversed/);
});

test('u shows the command line, then the owner, from the details handed in; a row without one shows what it has', () => {
  const sample = standin.sampleAt(1);
  const details = {
    1200: { pid: 1200, commandLine: 'busy-loop.exe --spin 4', user: 'ana', domain: 'PC', accessDenied: false },
    4: { pid: 4, accessDenied: true },
  };
  const detailOf = (pid) => details[pid];
  let view = initialView();
  view = applyKey(view, { name: 'u', sequence: 'u' }).view;
  assert.strictEqual(view.column, 'command');
  let lines = renderTop(sample, view, SIZE, undefined, { detailOf }).lines;
  assert.ok(lines.some((l) => /^ +PID COMMAND /.test(l)));
  const row = (pid) => rowsOf(lines).find((l) => Number(/^[ >] *(\d+)/.exec(l)[1]) === pid);
  assert.match(row(1200), /^> +1200 busy-loop\.exe --spin 4 /);
  assert.match(row(388), /^ +388 svchost\.exe /, 'no detail yet: the name');
  view = applyKey(view, { name: 'u', sequence: 'u' }).view;
  lines = renderTop(sample, view, SIZE, undefined, { detailOf }).lines;
  assert.ok(lines.some((l) => /^ +PID USER /.test(l)));
  assert.match(row(1200), /1200 PC\\ana /);
  assert.match(row(4), /4 \(access denied\) /);
  assert.match(row(388), /388 \.\.\. /, 'not read yet');
  // Sorted by that column's text: by owner, whatever the names.
  const owners = { 4: 'system', 388: 'dana', 1200: 'ana', 2048: 'carl', 3100: 'bob', 5000: 'eve' };
  const owned = (pid) => ({ pid, user: owners[pid], accessDenied: false });
  assert.deepStrictEqual(pidsOf(renderTop(sample, { ...view, sort: 'name' }, SIZE, undefined, { detailOf: owned }).lines), [1200, 3100, 2048, 388, 5000, 4]);
  view = applyKey(view, { name: 'u', sequence: 'u' }).view;
  assert.strictEqual(view.column, 'name');
});

test('the arrows move the selection, the page follows it, Enter opens its detail, Esc and q go back', () => {
  const sample = standin.sampleAt(1);
  const size = { columns: 100, rows: 20 };
  let view = initialView();
  let shown = renderTop(sample, view, size);
  assert.strictEqual(shown.selectedPid, 1200, 'the first row by CPU');
  const press = (key) => {
    const r = applyKey(view, key, shown.pageRows, shown);
    assert.strictEqual(r.quit, false, JSON.stringify(key));
    view = { ...r.view };
    shown = renderTop(sample, view, size);
    view.scroll = shown.scroll;
    return shown;
  };
  const order = [1200, 2048, 3100, 388, 4, 5000];
  press({ name: 'down' });
  press({ name: 'down' });
  assert.strictEqual(shown.selectedPid, 3100);
  assert.match(shown.lines.find((l) => l.startsWith('>')), /^> +3100 /);
  press({ name: 'end' });
  assert.strictEqual(shown.selectedPid, 5000);
  assert.ok(pidsOf(shown.lines).includes(5000), 'the page moved to the selection');
  assert.deepStrictEqual(pidsOf(shown.lines), order.slice(order.length - shown.pageRows));
  press({ name: 'home' });
  assert.strictEqual(shown.selectedPid, 1200);
  press({ name: 'up' });
  assert.strictEqual(shown.selectedPid, 1200, 'not above the first');
  // The selection is a process, not a place: resorted, the same process stays selected.
  press({ name: 'down' });
  press({ name: 'p', sequence: 'p' });
  assert.strictEqual(shown.selectedPid, 2048);

  const details = { 2048: { pid: 2048, commandLine: '"C:\\hog\\memory-hog.exe" --size 3g', executablePath: 'C:\\hog\\memory-hog.exe', user: 'ana', domain: 'PC', priorityClass: 'belowNormal', privateBytes: 3 * 2 ** 30, pageFaults: 12345, accessDenied: false } };
  const open = applyKey(view, { name: 'return', sequence: '\r' }, shown.pageRows, shown).view;
  assert.deepStrictEqual([open.screen, open.detailPid], ['detail', 2048]);
  const text = renderTop(sample, open, size, undefined, { detailOf: (pid) => details[pid] }).lines.join('\n');
  assert.match(text, /^process 2048 · memory-hog\.exe/m);
  assert.match(text, /^command line +"C:\\hog\\memory-hog\.exe" --size 3g/m);
  assert.match(text, /^executable +C:\\hog\\memory-hog\.exe/m);
  assert.match(text, /^user +PC\\ana/m);
  assert.match(text, /^priority +belowNormal/m);
  assert.match(text, /^private bytes +3 GiB/m);
  assert.match(text, /^page faults +12345/m);
  assert.match(text, /Esc q back/);
  const denied = renderTop(sample, open, size, undefined, { detailOf: () => ({ pid: 2048, accessDenied: true, threads: 30 }) }).lines.join('\n');
  assert.match(denied, /^access +denied/m);
  assert.doesNotMatch(denied, /^command line/m);
  assert.match(denied, /^threads +30/m);
  const gone = { ...sample, processes: sample.processes.filter((p) => p.pid !== 2048) };
  assert.match(renderTop(gone, open, size).lines.join('\n'), /^process 2048 has ended/m);
  for (const key of [{ name: 'escape', sequence: '\u001b' }, { name: 'q', sequence: 'q' }]) {
    const r = applyKey(open, key, 5, {});
    assert.strictEqual(r.quit, false, 'q in the detail goes back, it does not quit');
    assert.deepStrictEqual([r.view.screen, r.view.selected], ['list', 2048]);
  }
});

test('k asks before a process is ended: y ends the selected one, any other key keeps it', () => {
  const sample = standin.sampleAt(1);
  let view = initialView();
  const shown = { ...renderTop(sample, view, SIZE), names: new Map(sample.processes.map((p) => [p.pid, p.name])) };
  const asked = applyKey(view, { name: 'k', sequence: 'k' }, 5, shown);
  assert.strictEqual(asked.end, undefined, 'nothing ended by k alone');
  view = asked.view;
  assert.deepStrictEqual(view.confirm, { pid: 1200, name: 'busy-loop.exe' });
  assert.match(renderTop(sample, view, SIZE).lines.at(-1), /^End process 1200 \(busy-loop\.exe\)\? +y ends it/);
  for (const key of [{ name: 'n', sequence: 'n' }, { name: 'return', sequence: '\r' }, { name: 'escape', sequence: '\u001b' }, { name: 'q', sequence: 'q' }]) {
    const r = applyKey(view, key, 5, shown);
    assert.deepStrictEqual([r.end, r.quit, r.view.confirm], [undefined, false, undefined], key.name);
    assert.match(r.view.message, /1200 kept/);
  }
  const yes = applyKey(view, { name: 'y', sequence: 'y' }, 5, shown);
  assert.strictEqual(yes.end, 1200);
  assert.strictEqual(yes.view.confirm, undefined);
  // From the detail screen, the process shown.
  const detail = applyKey({ ...initialView(), screen: 'detail', detailPid: 388 }, { name: 'k', sequence: 'k' }, 5, shown).view;
  assert.deepStrictEqual(detail.confirm, { pid: 388, name: 'svchost.exe' });
  assert.strictEqual(applyKey(detail, { name: 'y', sequence: 'y' }, 5, shown).end, 388);
});

// A terminal of stand-ins for top.js: what it writes is kept, keys are typed with type().
function fakeTerminal(columns, rows) {
  const { EventEmitter } = require('node:events');
  const stdout = Object.assign(new EventEmitter(), { isTTY: true, columns, rows, written: '', write(text) { this.written += text; return true; } });
  const stdin = Object.assign(new EventEmitter(), { isTTY: true, setRawMode() {}, resume() {}, pause() {} });
  return { stdout, stdin, type: (text) => stdin.emit('data', text) };
}

async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} within ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

test('details are read only for the rows on the screen, once per process (pid and start time), and a confirmed ending goes to endProcess', async () => {
  const { main } = require(path.join(PACKAGE_DIR, 'cli.js'));
  const terminal = fakeTerminal(100, 18);
  const monitor = standin.createMonitor();
  const sample = monitor.sample.bind(monitor);
  // Two samples after the command lines are asked for, pid 388 belongs to a newer process,
  // started at 06:00:03.
  const newer = new Date(Date.UTC(2026, 11, 21, 6, 0, 3));
  let reusedFrom = Infinity;
  monitor.sample = async () => {
    const s = await sample();
    if (monitor.calls.sample >= reusedFrom) s.processes = s.processes.map((p) => (p.pid === 388 ? { ...p, startTime: newer } : p));
    return s;
  };
  const asked = [];
  const ended = [];
  const running = main(['top', '--interval', '0.1'], {
    stdin: terminal.stdin,
    stdout: terminal.stdout,
    stderr: terminal.stdout,
    env: { NO_COLOR: '1' },
    createMonitor: () => monitor,
    getProcessDetail: (pid) => (asked.push(pid), { pid, commandLine: `cmd-of-${pid}`, accessDenied: false }),
    endProcess: (pid) => ended.push(pid),
  });
  try {
    await checkFetchesAndEnding();
  } finally {
    // On every path, so that a failed check leaves no loop running: Ctrl+C quits whatever the
    // screen asks.
    terminal.type('\u0003');
  }
  assert.strictEqual(await running, 0);
  assert.deepStrictEqual(monitor.calls.close, 1);

  async function checkFetchesAndEnding() {
    await until('the first sample', 20, () => monitor.calls.sample >= 1 && /PID NAME/.test(terminal.stdout.written));
    assert.deepStrictEqual(asked, [], 'nothing read while the name column shows names');
    terminal.type('u');
    reusedFrom = monitor.calls.sample + 2;
    await until('the command lines drawn', 20, () => /cmd-of-1200/.test(terminal.stdout.written));
    await until('two samples after the reuse', 30, () => monitor.calls.sample >= reusedFrom + 2);
    // The rows shown by CPU on 18 rows: the first four (busy-loop, memory-hog, the markup one,
    // svchost); System and explorer never shown, never read.
    const count = (pid) => asked.filter((p) => p === pid).length;
    assert.deepStrictEqual([1200, 2048, 3100].map(count), [1, 1, 1], asked.join());
    assert.strictEqual(count(388), 2, `the reused pid read again: ${asked.join()}`);
    assert.deepStrictEqual([4, 5000].map(count), [0, 0]);

    terminal.type('k');
    await until('the question', 20, () => /End process 1200 \(busy-loop\.exe\)\?/.test(terminal.stdout.written));
    terminal.type('y');
    await until('the news', 20, () => /process 1200 ended/.test(terminal.stdout.written));
    assert.deepStrictEqual(ended, [1200]);
  }
});

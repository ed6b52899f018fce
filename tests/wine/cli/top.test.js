// norvane top without a terminal: the screen drawn from stand-in samples (exactly the terminal's
// size, a bar per logical processor, the process table in the order and with the filter asked
// for, scrolling), the keys, the frame written to the console, and the command's plain forms and
// refusal where there is no terminal. The terminal itself is driven by top.driver.sh.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { PACKAGE_DIR, runCommand, runChild } = require('./cli_support.js');
const standin = require('./sample_sequence.js');

const { renderTop, applyKey, initialView } = require(path.join(PACKAGE_DIR, 'top_view.js'));
const { frame } = require(path.join(PACKAGE_DIR, 'top.js'));
const { readKeys } = require(path.join(PACKAGE_DIR, 'top_keys.js'));
const { makeStyle } = require(path.join(PACKAGE_DIR, 'format.js'));

const PROCESSOR_CELL = /(\d+) \[[#.]+\] +(\d+(\.\d)? %|-)/g;

function tableRows(lines) {
  const start = lines.findIndex((l) => /^ +PID NAME/.test(l));
  assert.ok(start >= 0, lines.join('\n'));
  return lines.slice(start + 1).filter((l) => /^[ >] *\d+ /.test(l));
}

// The selected row starts with ">".
function pidsOf(lines) {
  return tableRows(lines).map((l) => Number(/^[ >] *(\d+)/.exec(l)[1]));
}

test('the screen is exactly the terminal size, with a bar for every logical processor', () => {
  const cases = [
    { processors: 4, columns: 120, rows: 40 },
    { processors: 15, columns: 120, rows: 40 },
    { processors: 16, columns: 80, rows: 24 },
    { processors: 64, columns: 200, rows: 50 },
    { processors: 8, columns: 40, rows: 16 },
  ];
  for (const c of cases) {
    const sample = standin.sampleAt(1, { processors: c.processors });
    const { lines } = renderTop(sample, initialView(), c);
    const what = `${c.processors} processors at ${c.columns}x${c.rows}`;
    assert.strictEqual(lines.length, c.rows, what);
    for (const l of lines) assert.strictEqual([...l].length, c.columns, `${what}: ${JSON.stringify(l)}`);
    const cells = lines.flatMap((l) => [...l.matchAll(PROCESSOR_CELL)].map((m) => Number(m[1])));
    assert.deepStrictEqual(cells.sort((a, b) => a - b), sample.cpu.processors.map((p) => p.cpu), what);
    for (const p of sample.cpu.processors) {
      const cell = lines.join('\n').match(new RegExp(`(?:^| )${p.cpu} \\[[#.]+\\] +${p.usage} %`, 'm'));
      assert.ok(cell, `${what}: processor ${p.cpu} at ${p.usage} %`);
    }
    assert.match(lines[0], /^norvane top · 06:00:01 UTC/);
    assert.match(lines[lines.length - 2], /^q quit/, 'the keys above the status line');
    assert.ok(tableRows(lines).length >= 3, what);
  }
});

test('many processors on a small terminal: one character each, the table still shown', () => {
  const sample = standin.sampleAt(1, { processors: 128 });
  const { lines } = renderTop(sample, initialView(), { columns: 80, rows: 24 });
  assert.strictEqual(lines.length, 24);
  const compact = lines.filter((l) => /^(CPU | {4})[_.:\-=+*#%@]/.test(l));
  const glyphs = compact.map((l) => l.slice(4).trimEnd()).join('');
  assert.strictEqual(glyphs.length, 128, compact.join('\n'));
  assert.ok(tableRows(lines).length >= 5);
});

test('memory, swap, volumes, disks and interfaces with their figures and rates', () => {
  const sample = standin.sampleAt(2);
  sample.memory = { ...sample.memory, swapTotal: 8 * 2 ** 30, swapUsed: 2 * 2 ** 30, swapFree: 6 * 2 ** 30 };
  const text = renderTop(sample, initialView(), { columns: 120, rows: 40 }).lines.join('\n');
  // 2 % 4 + 4 = 6 GiB of 16 in use.
  assert.match(text, /^Mem +\[[#.]+\] +37\.5 %  6 GiB of 16 GiB · 10 GiB available/m);
  assert.match(text, /^Swap +\[[#.]+\] +25 %  2 GiB of 8 GiB/m);
  assert.match(text, /^C:\\ +\[[#.]+\] +60 %  100 GiB free of 250 GiB "System"/m);
  assert.match(text, /^disk +PhysicalDrive0 +read +1\.91 MiB\/s +write +977 KiB\/s/m);
  assert.match(text, /^net +Ethernet +in +977 KiB\/s +out +488 KiB\/s *$/m);
  // The machine's traffic is the physical adapter's: the host's virtual adapter over it and the
  // tunnel through it are marked and left out (added in, they would show 1.72 MiB/s).
  assert.match(text, /^net +all physical +in +977 KiB\/s +out +488 KiB\/s +1 adapter *$/m);
  assert.match(text, /^net +vEthernet \(Exte~ +in +781 KiB\/s +out +391 KiB\/s +\(virtual\) *$/m);
  assert.match(text, /^net +Teredo Tunnelin~ +in +1000 B\/s +out +1000 B\/s +\(tunnel\) *$/m);
  // Loopback and an interface that is down are not shown.
  assert.doesNotMatch(text, /Loopback/);
  const down = standin.sampleAt(2);
  down.interfaces = down.interfaces.map((i) => (i.name === 'Ethernet' ? { ...i, up: false } : i));
  const downText = renderTop(down, initialView(), { columns: 120, rows: 40 }).lines.join('\n');
  assert.doesNotMatch(downText, /^net +Ethernet /m);
  assert.match(downText, /^net +vEthernet \(Exte~ /m);
  // Figures the system did not give are shown as missing, not as 0.
  const bare = { ...standin.sampleAt(1), disks: [], memory: { ...sample.memory, swapTotal: undefined } };
  bare.cpu = { ...bare.cpu, usage: undefined, processors: bare.cpu.processors.map((p) => ({ ...p, usage: undefined })) };
  bare.processes = bare.processes.map((p) => ({ ...p, cpuUsage: undefined, readBytesPerSecond: undefined }));
  const lines = renderTop(bare, initialView(), { columns: 120, rows: 40 }).lines;
  const bareText = lines.join('\n');
  assert.match(bareText, /^CPU +\[\.+\] +-  4 logical processors/m);
  assert.match(bareText, /^Swap +none/m);
  assert.match(bareText, /^disk +no transfer figures from this system/m);
  assert.match(tableRows(lines)[0].trimEnd(), /^> +4 System +- +1 MiB +140 +3000 +- +500 B\/s$/, "the first row, selected");
});

test('temperatures and the power source, each only where the sample has them', () => {
  const size = { columns: 120, rows: 40 };
  const cases = [
    [{}, [], 'no sensor figures: no line'],
    [
      {
        temperatures: [
          { name: '\\_TZ.THM0', celsius: 41.54, source: 'thermalZone' },
          { name: 'Test GPU 4000', celsius: 64, source: 'gpu' },
        ],
        power: { onBattery: true, percent: 42, remainingSeconds: 4536, batteries: [] },
      },
      [/^temp +\\_TZ\.THM0 +41\.5 C *$/m, /^temp +Test GPU 4000 +64\.0 C +\(GPU\) *$/m, /^power +on battery, 42 % charged, 1 h 15 min 36 s left *$/m],
      'two sensors and a discharging battery',
    ],
    // What Wine answers: mains, no battery, no charge or time known.
    [{ power: { onBattery: false, batteries: [] } }, [/^power +on mains *$/m], 'mains alone'],
    [{ power: { batteries: [] } }, [/^power +source unknown *$/m], 'a source the system does not know'],
  ];
  for (const [figures, expected, what] of cases) {
    const sample = { ...standin.sampleAt(2), ...figures };
    const text = renderTop(sample, initialView(), size).lines.join('\n');
    for (const pattern of expected) assert.match(text, pattern, what);
    if (!figures.temperatures) assert.doesNotMatch(text, /^temp /m, what);
    if (!figures.power) assert.doesNotMatch(text, /^power /m, what);
  }
});

test('the table sorts by CPU, memory, pid or name, filters by name, and scrolls within its rows', () => {
  const sample = standin.sampleAt(1);
  // A process new since the previous reading has no CPU figure yet: it goes last by CPU.
  sample.processes.push({ ...sample.processes[0], pid: 9000, name: 'NEW.exe', cpuUsage: undefined, workingSet: 5 });
  const size = { columns: 100, rows: 30 };
  const show = (view) => pidsOf(renderTop(sample, { ...initialView(), ...view }, size).lines);
  assert.deepStrictEqual(show({ sort: 'cpu' }), [1200, 2048, 3100, 388, 4, 5000, 9000]);
  assert.deepStrictEqual(show({ sort: 'memory' }), [2048, 5000, 388, 1200, 3100, 4, 9000]);
  assert.deepStrictEqual(show({ sort: 'pid' }), [4, 388, 1200, 2048, 3100, 5000, 9000]);
  // By name whatever the letter case: <img..., busy-loop, explorer, memory-hog, NEW, svchost, System.
  assert.deepStrictEqual(show({ sort: 'name' }), [3100, 1200, 5000, 2048, 9000, 388, 4]);
  assert.deepStrictEqual(show({ filter: 'EXE' }), [1200, 2048, 388, 5000, 9000]);
  // Whatever the letter case of the filter and of the name.
  assert.deepStrictEqual(show({ filter: 'new' }), [9000]);
  assert.deepStrictEqual(show({ filter: 'Svc' }), [388]);
  assert.deepStrictEqual(show({ filter: 'nothing' }), []);
  // By memory is by the working set: with private bytes in the other order, the order stays.
  const swapped = standin.sampleAt(1);
  const byWorkingSet = [...swapped.processes].sort((a, b) => b.workingSet - a.workingSet).map((p) => p.pid);
  swapped.processes = swapped.processes.map((p, i) => ({ ...p, privateBytes: (byWorkingSet.indexOf(p.pid) + 1) * 2 ** 20 + i }));
  assert.deepStrictEqual(pidsOf(renderTop(swapped, { ...initialView(), sort: 'memory' }, size).lines), byWorkingSet);
  const filtered = renderTop(sample, { ...initialView(), filter: 'svc' }, size).lines;
  assert.match(filtered[filtered.length - 1], /^1-1 of 1 · by CPU · name has "svc"/);

  // A short terminal shows a page of the table; scrolling moves it and stops at either end.
  const short = { columns: 100, rows: 16 };
  const first = renderTop(sample, initialView(), short);
  const page = first.pageRows;
  assert.ok(page >= 2 && page < 7, `page of ${page}`);
  assert.strictEqual(first.count, 7);
  const all = show({ sort: 'cpu' });
  assert.deepStrictEqual(pidsOf(first.lines), all.slice(0, page));
  const down = renderTop(sample, { ...initialView(), scroll: 1 }, short);
  assert.deepStrictEqual(pidsOf(down.lines), all.slice(1, 1 + page));
  const end = renderTop(sample, { ...initialView(), scroll: Number.MAX_SAFE_INTEGER }, short);
  assert.deepStrictEqual(pidsOf(end.lines), all.slice(all.length - page));
  assert.strictEqual(end.scroll, all.length - page);
  assert.match(end.lines[end.lines.length - 1], new RegExp(`^${all.length - page + 1}-${all.length} of ${all.length}`));
});

test('a name is shown as text: control characters cannot move the cursor', () => {
  const sample = standin.sampleAt(1);
  sample.processes = [{ ...sample.processes[0], name: 'evil\u001b[2J\u0007name\r\n' }];
  const { lines } = renderTop(sample, initialView(), { columns: 100, rows: 30 });
  for (const l of lines) assert.doesNotMatch(l, /[\u0000-\u001f]/);
  assert.match(tableRows(lines)[0], /evil\?\[2J\?name\?\?/);
});

test('keys: q and Ctrl+C quit, c m p n sort, / edits the filter, arrows and pages scroll', () => {
  let view = initialView();
  const press = (key, page = 5) => {
    const r = applyKey(view, key, page);
    view = r.view;
    return r.quit;
  };
  assert.strictEqual(applyKey(view, { name: 'q', sequence: 'q' }).quit, true);
  assert.strictEqual(applyKey(view, { name: 'c', ctrl: true, sequence: '\u0003' }).quit, true);
  // Esc outside the filter editor is no way out: it may come from a key meant for the filter.
  assert.deepStrictEqual(applyKey(view, { name: 'escape', sequence: '\u001b' }), { view, quit: false });
  for (const [name, sort] of [['m', 'memory'], ['p', 'pid'], ['n', 'name'], ['c', 'cpu']]) {
    assert.strictEqual(press({ name, sequence: name }), false);
    assert.strictEqual(view.sort, sort);
  }
  press({ name: 'pagedown' });
  press({ name: 'down' });
  assert.strictEqual(view.scroll, 6);
  press({ name: 'up' });
  press({ name: 'pageup' });
  press({ name: 'up' });
  assert.strictEqual(view.scroll, 0, 'not above the top');
  press({ name: 'end' });
  assert.ok(view.scroll > 1e9, 'to the end, which the drawing clamps');
  press({ name: 'home' });
  assert.strictEqual(view.scroll, 0);

  // While the filter is edited, letters are text, q among them.
  press({ sequence: '/' });
  assert.strictEqual(view.editing, true);
  for (const ch of 'sqX') assert.strictEqual(press({ name: ch.toLowerCase(), sequence: ch }), false);
  assert.strictEqual(view.filter, 'sqX');
  press({ name: 'backspace', sequence: '\u007f' });
  assert.strictEqual(view.filter, 'sq');
  press({ name: 'return', sequence: '\r' });
  assert.deepStrictEqual([view.editing, view.filter], [false, 'sq']);
  // "/" starts a new filter: with Enter alone it is cleared, as it is by Esc.
  press({ sequence: '/' });
  assert.deepStrictEqual([view.editing, view.filter], [true, '']);
  press({ name: 'return', sequence: '\r' });
  assert.deepStrictEqual([view.editing, view.filter], [false, '']);
  press({ sequence: '/' });
  press({ name: 'x', sequence: 'x' });
  press({ name: 'escape', sequence: '\u001b' });
  assert.deepStrictEqual([view.editing, view.filter], [false, '']);
});

test('keys from what a terminal sends: size replies and escape sequences are taken whole, never typed', () => {
  const k = (name, sequence, extra = {}) => ({ name, sequence, ctrl: false, meta: false, shift: false, ...extra });
  const SIZE = '\u001b[8;110;30t';
  const cases = [
    // pending, chunk, flush, keys, sizes, pending after
    ['', `${SIZE}/svc`, false, [k(undefined, '/'), k('s', 's'), k('v', 'v'), k('c', 'c')], [[110, 30]], ''],
    // A reply between two keys, one cut between two reads.
    ['', 'q\u001b[8;11', false, [k('q', 'q')], [], '\u001b[8;11'],
    ['\u001b[8;11', '0;30tx', false, [k('x', 'x')], [[110, 30]], ''],
    ['', '\u001b[8;24;80t\u001b[8;30;100t', false, [], [[24, 80], [30, 100]], ''],
    // Keys sent as sequences, in both forms, and with a modifier.
    ['', '\u001b[A\u001b[B\u001bOA\u001b[H\u001b[F', false, [k('up', '\u001b[A'), k('down', '\u001b[B'), k('up', '\u001bOA'), k('home', '\u001b[H'), k('end', '\u001b[F')], [], ''],
    ['', '\u001b[5~\u001b[6~\u001b[1~\u001b[4~', false, [k('pageup', '\u001b[5~'), k('pagedown', '\u001b[6~'), k('home', '\u001b[1~'), k('end', '\u001b[4~')], [], ''],
    ['', '\u001b[1;5A', false, [k('up', '\u001b[1;5A', { ctrl: true })], [], ''],
    // Other replies and events are dropped: a device's attributes, the cursor's place, focus,
    // a title (OSC, ended by BEL or by ESC \).
    ['', '\u001b[?1;2c\u001b[12;40R\u001b[I\u001b]0;title\u0007\u001b]11;rgb:0/0/0\u001b\\n', false, [k('n', 'n')], [], ''],
    ['', '\u001b]0;tit', false, [], [], '\u001b]0;tit'],
    // Esc alone is a key only once no more of a sequence comes; ESC and a letter is Alt and it.
    ['', '\u001b', false, [], [], '\u001b'],
    ['\u001b', '', true, [k('escape', '\u001b')], [], ''],
    ['\u001b[8;1', '', true, [], [], ''],
    ['', '\u001bq', false, [k('q', 'q', { meta: true })], [], ''],
    // Plain characters: Enter, Backspace, Ctrl+C, capitals, and text beyond ASCII.
    ['', '\r\u007f\u0003Qé😀', false, [k('return', '\r'), k('backspace', '\u007f'), k('c', '\u0003', { ctrl: true }), k('q', 'Q', { shift: true }), k(undefined, 'é'), k(undefined, '😀')], [], ''],
    // A malformed sequence is dropped up to the byte that ends it wrongly, which is read itself.
    ['', '\u001b[12\u0003', false, [k('c', '\u0003', { ctrl: true })], [], ''],
  ];
  for (const [pending, chunk, flush, keys, sizes, rest] of cases) {
    assert.deepStrictEqual(readKeys(pending, chunk, { flush }), { keys, sizes, pending: rest }, JSON.stringify([pending, chunk]));
  }
  // Typed into the filter, a reply leaves no trace: the filter is what was typed.
  let view = { ...initialView(), editing: true };
  for (const key of readKeys('', `s${SIZE}v${SIZE}c`).keys) view = applyKey(view, key).view;
  assert.strictEqual(view.filter, 'svc');
});

test('a frame fits the console: no line reaches its width, escape sequences counted', () => {
  const sample = standin.sampleAt(3, { processors: 8 });
  const colour = makeStyle({ isTTY: true }, {});
  for (const columns of [60, 100, 160]) {
    const size = { columns: columns - 1, rows: 25 };
    const styled = renderTop(sample, initialView(), size, colour).lines;
    const plain = renderTop(sample, initialView(), size).lines;
    assert.ok(styled.some((l, i) => l !== plain[i]), 'the styled screen has colour');
    const written = frame(styled, plain, columns);
    assert.ok(written.startsWith('\u001b[H\r'));
    const lines = written.slice(4).split('\r\n');
    assert.strictEqual(lines.length, 25);
    lines.forEach((l, i) => {
      assert.ok(l.length < columns, `${columns}: line ${i} is ${l.length} characters`);
      // What a person sees is the screen's line, styled or not.
      assert.strictEqual(l.replace(/\u001b\[[0-9;]*m/g, '').replace(/\u001b\[K$/, '').trimEnd(), plain[i].trimEnd());
    });
  }
});

test('colour only on a terminal that shows it and without NO_COLOR', () => {
  const marks = (style) => style('red', 'x') !== 'x';
  assert.strictEqual(marks(makeStyle({ isTTY: true }, {})), true);
  assert.strictEqual(marks(makeStyle({ isTTY: true }, { NO_COLOR: '1' })), false);
  assert.strictEqual(marks(makeStyle({ isTTY: false }, {})), false);
  assert.strictEqual(marks(makeStyle({ isTTY: true, hasColors: () => false }, {})), false);
  assert.strictEqual(marks(makeStyle({ isTTY: true, hasColors: (env) => env.TERM !== 'dumb' }, { TERM: 'dumb' })), false);
});

test('without a terminal top refuses with exit 2; --once and --json print one plain sample', async () => {
  let made = 0;
  const monitors = [];
  const createMonitor = () => {
    made += 1;
    const m = standin.createMonitor();
    monitors.push(m);
    return m;
  };
  const refused = await runCommand(['top'], { createMonitor });
  assert.strictEqual(refused.code, 2);
  assert.strictEqual(refused.stdout, '');
  assert.match(refused.stderr, /^norvane: top needs a terminal .*--once or --json/);
  assert.strictEqual(made, 0, 'no monitor is made to be refused');

  const once = await runCommand(['top', '--once', '--interval', '0.1'], { createMonitor });
  assert.strictEqual(once.code, 0, once.stderr);
  assert.doesNotMatch(once.stdout, /\u001b/);
  const lines = once.stdout.trimEnd().split('\n');
  assert.match(lines[0], /^norvane top · 06:00:01 UTC$/);
  // Every process, by CPU.
  assert.deepStrictEqual(pidsOf(lines), [1200, 2048, 3100, 388, 4, 5000]);

  const json = await runCommand(['top', '--json', '--interval', '0.1'], { createMonitor });
  assert.strictEqual(json.code, 0, json.stderr);
  const doc = JSON.parse(json.stdout);
  assert.deepStrictEqual(Object.keys(doc), Object.keys(standin.sampleAt(1)));
  assert.strictEqual(doc.time, standin.sampleAt(1).time.toISOString());
  assert.deepStrictEqual(monitors.map((m) => m.calls), [
    { sample: 1, close: 1 },
    { sample: 1, close: 1 },
  ]);

  for (const [argv, message] of [
    [['top', '--interval', '0.05'], /^norvane: --interval takes 0\.1 to 2147483 seconds, not '0\.05'$/],
    [['top', '--interval', 'x'], /^norvane: --interval takes 0\.1 to 2147483 seconds, not 'x'$/],
    [['top', '--once', '--json'], /^norvane: --once and --json: choose one$/],
    [['top', 'now'], /^norvane: unexpected argument 'now'$/],
  ]) {
    const r = await runCommand(argv, { createMonitor });
    assert.strictEqual(r.code, 2, argv.join(' '));
    assert.match(r.stderr.split('\n')[0], message);
  }
});

test('as its own process with its output in a file, top refuses with exit 2', () => {
  const r = runChild(['top']);
  assert.strictEqual(r.code, 2, r.stderr);
  assert.strictEqual(r.stdout, '');
  assert.match(r.stderr, /^norvane: top needs a terminal/);
});

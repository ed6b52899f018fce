// Run by live.driver.sh with the Linux node: the live page of `norvane serve` in headless
// Chromium (chromium_cdp.js), the server in node.exe under Wine (prefix LIVE_PREFIX). First with
// the stand-in monitor (live_standin.js), whose figures the checks compare with what the page
// shows and whose processes named as markup must appear as text: the charts full of the history
// serve kept before the page opened, their axes and current values, the process table sorted by
// a click on a heading and filtered by what is typed, and the sensor panels shown with the
// stand-in's sensor figures and absent without them; then with the real monitor, cross-checked
// with Linux's own figures. Screenshots go to LIVE_ARTEFACTS. Every wait is bounded; what the
// checks start is ended here in a finally, and by the driver on any path they miss.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { launch } = require('./chromium_cdp.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const WORK = process.env.LIVE_WORK;
const PREFIX = process.env.LIVE_PREFIX;
const ARTEFACTS = process.env.LIVE_ARTEFACTS;
const { WINE, NODE_EXE, winePath } = require('../wine_env.js');
const { humanBytes, percentText } = require(path.join(ROOT, 'npm', 'norvane', 'format.js'));
const sensors = require('./sensor_figures.js');

// Rows the page's process table shows at most.
const MAX_ROWS = 40;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const remember = (pid) => fs.appendFileSync(path.join(WORK, 'pids'), `${pid}\n`);

async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await pause(200);
  }
}

function get(port, pathname) {
  return new Promise((resolve, reject) => {
    const r = http.get({ host: '127.0.0.1', port, path: pathname, agent: false, timeout: 20000 }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (c) => (body += c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    r.on('timeout', () => r.destroy(new Error(`GET ${pathname}: no answer`)));
    r.on('error', reject);
  });
}

// `script ARGS` in node.exe under Wine, its output in files; resolves with the port once the
// server says where its page is.
async function startServer(name, script, args) {
  const out = path.join(WORK, `${name}.out`);
  const err = path.join(WORK, `${name}.err`);
  const outFd = fs.openSync(out, 'w');
  const errFd = fs.openSync(err, 'w');
  const child = spawn(WINE, [NODE_EXE, winePath(script), ...args], {
    env: { ...process.env, WINEPREFIX: PREFIX, WINEDEBUG: '-all' },
    stdio: ['ignore', outFd, errFd],
  });
  fs.closeSync(outFd);
  fs.closeSync(errFd);
  remember(child.pid);
  let exited;
  child.once('exit', (code) => {
    exited = code;
  });
  const server = {
    child,
    stop() {
      child.kill('SIGKILL');
    },
  };
  try {
    server.port = await until(`${name} listening`, 90, () => {
      if (exited !== undefined) throw new Error(`${name} ended with ${exited}: ${fs.readFileSync(err, 'utf8')}`);
      const m = /live page on http:\/\/127\.0\.0\.1:(\d+)\//.exec(fs.readFileSync(out, 'utf8'));
      return m && Number(m[1]);
    });
  } catch (error) {
    server.stop();
    throw error;
  }
  return server;
}

// Every figure the page shows, by its data-figure name, with the page's state; null while the
// browser still shows the page it had before (navigating returns before the page is there) and
// while the page is being parsed (read then, the chart was there and the panels after it not yet).
const READ_PAGE = `document.readyState === 'loading' || document.getElementById('chart') === null ? null : (() => ({
  figures: Object.fromEntries([...document.querySelectorAll('[data-figure]')].map((e) => [e.dataset.figure, e.textContent])),
  updates: Number(document.body.dataset.updates || 0),
  historyMerged: document.body.dataset.history !== undefined,
  points: Number(document.getElementById('chart').dataset.points),
  ioPoints: Number(document.getElementById('chart-io').dataset.points),
  ticks: Object.fromEntries(['chart', 'chart-io'].map((id) => [id, Object.fromEntries(['value', 'time', 'time-unit'].map((kind) =>
    [kind, [...document.querySelectorAll('#' + id + ' [data-tick="' + kind + '"]')].map((e) => e.textContent)]))])),
  lines: Object.fromEntries(['chart', 'chart-io'].map((id) => [id, [...document.querySelectorAll('#' + id + ' path')].map((e) => [e.getAttribute('class'), (e.getAttribute('d').match(/[ML]/g) || []).length])])),
  panels: { temperatures: !document.getElementById('temperatures-panel').hidden, power: !document.getElementById('power-panel').hidden },
  columns: [...document.querySelectorAll('table.processes th')].map((e) => [e.dataset.column, e.getAttribute('aria-sort')]),
  pids: [...document.querySelectorAll('table.processes tbody tr')].map((e) => Number(e.dataset.pid)),
  count: document.getElementById('process-count').textContent,
  status: document.getElementById('status').textContent,
}))()`;

// What the page must show for a sample of /api/sample, written as the report writes figures.
function expectedFigures(s) {
  const pct = (p) => (p === undefined ? '-' : percentText(p));
  const rate = (b) => (b === undefined ? '-' : `${humanBytes(b)}/s`);
  const share = (used, total) => (total > 0 ? (used / total) * 100 : undefined);
  const f = { time: `${s.time.slice(11, 19)} UTC` };
  f['cpu.percent'] = pct(s.cpu.usage);
  f['cpu.text'] = `${s.cpu.processors.length} logical processors`;
  for (const p of s.cpu.processors) f[`cpu.${p.cpu}`] = pct(p.usage);
  const m = s.memory;
  f['mem.percent'] = pct(share(m.used, m.total));
  f['mem.text'] = `${humanBytes(m.used)} of ${humanBytes(m.total)} · ${humanBytes(m.available)} available`;
  if (m.swapTotal === undefined) {
    f['swap.text'] = 'none';
  } else {
    f['swap.percent'] = pct(share(m.swapUsed, m.swapTotal));
    f['swap.text'] = `${humanBytes(m.swapUsed)} of ${humanBytes(m.swapTotal)}`;
  }
  for (const v of s.volumes) {
    f[`volume.${v.mount}.percent`] = pct(share(v.totalBytes - v.freeBytes, v.totalBytes));
    f[`volume.${v.mount}.text`] = `${humanBytes(v.availableBytes)} free of ${humanBytes(v.totalBytes)}${v.label ? ` "${v.label}"` : ''}`;
  }
  if (s.disks.length === 0) f['disks.none'] = 'disks: no transfer figures from this system';
  for (const d of s.disks) {
    f[`disk.${d.name}.read`] = rate(d.readBytesPerSecond);
    f[`disk.${d.name}.write`] = rate(d.writeBytesPerSecond);
  }
  // The machine's traffic is the physical adapters' sums, not a sum over every row shown.
  f['net.total.in'] = rate(s.network.receivedBytesPerSecond);
  f['net.total.out'] = rate(s.network.sentBytesPerSecond);
  for (const n of s.interfaces) {
    f[`net.${n.name}.in`] = rate(n.receivedBytesPerSecond);
    f[`net.${n.name}.out`] = rate(n.sentBytesPerSecond);
  }
  // The charts' current values: the newest point's.
  f['chart.cpu'] = pct(s.cpu.usage);
  f['chart.memory'] = `${pct(share(m.used, m.total))} (${humanBytes(m.used)})`;
  f['chart.received'] = rate(s.network.receivedBytesPerSecond);
  f['chart.sent'] = rate(s.network.sentBytesPerSecond);
  const read = s.disks.filter((d) => d.readBytesPerSecond !== undefined);
  const written = s.disks.filter((d) => d.writeBytesPerSecond !== undefined);
  if (read.length) f['chart.read'] = rate(read.reduce((sum, d) => sum + d.readBytesPerSecond, 0));
  if (written.length) f['chart.written'] = rate(written.reduce((sum, d) => sum + d.writeBytesPerSecond, 0));
  // The sensor panels, when the sample has them (their texts are checked word for word with the
  // stand-in's figures below).
  for (const t of (s.temperatures || [])) f[`temp.${t.name}`] = `${Number(t.celsius.toFixed(1))} °C`;
  const faults = s.processes.some((p) => p.pageFaults !== undefined);
  const gpu = new Map();
  for (const g of s.gpuProcesses || []) {
    const seen = gpu.get(g.pid) || {};
    if (g.usage !== undefined) seen.usage = Math.max(seen.usage ?? -Infinity, g.usage);
    if (g.dedicatedBytes !== undefined) seen.memory = (seen.memory || 0) + g.dedicatedBytes;
    gpu.set(g.pid, seen);
  }
  // The page shows the busiest MAX_ROWS by CPU at first, as the sample lists them.
  for (const p of s.processes.slice(0, MAX_ROWS)) {
    const k = (column) => `process.${p.pid}.${column}`;
    f[k('pid')] = String(p.pid);
    f[k('name')] = p.name;
    f[k('cpu')] = p.cpuUsage === undefined ? '-' : p.cpuUsage.toFixed(1);
    f[k('memory')] = p.workingSet === undefined ? '-' : humanBytes(p.workingSet);
    f[k('threads')] = p.threads === undefined ? '-' : String(p.threads);
    f[k('handles')] = p.handles === undefined ? '-' : String(p.handles);
    f[k('read')] = rate(p.readBytesPerSecond);
    f[k('write')] = rate(p.writeBytesPerSecond);
    if (faults) f[k('faults')] = p.pageFaults === undefined ? '-' : String(p.pageFaults);
    if (s.gpuProcesses !== undefined) {
      const g = gpu.get(p.pid) || {};
      f[k('gpu')] = g.usage === undefined ? '-' : g.usage.toFixed(1);
      f[k('gpuMemory')] = g.memory === undefined ? '-' : humanBytes(g.memory);
    }
  }
  return f;
}

// The power panel's figures, which expectedFigures leaves to the checks that know the stand-in's.
function withoutPower(figures) {
  return Object.fromEntries(Object.entries(figures).filter(([key]) => !/^(power\.text|battery\.)/.test(key)));
}

// The page after two updates from its stream, and the sample of /api/sample it shows: the page
// is read before and after asking, until both readings show that same sample.
async function pageAndSample(page, port) {
  await until('two updates from the stream', 90, async () => {
    const shown = await page.evaluate(READ_PAGE);
    return shown !== null && shown.updates >= 2;
  });
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const before = await page.evaluate(READ_PAGE);
    const answer = await get(port, '/api/sample');
    assert.strictEqual(answer.status, 200, answer.body);
    const sample = JSON.parse(answer.body);
    const after = await page.evaluate(READ_PAGE);
    const time = `${sample.time.slice(11, 19)} UTC`;
    if (before.figures.time === time && after.figures.time === time) return { shown: after, sample };
    await pause(100);
  }
  throw new Error('the page and /api/sample never showed the same sample');
}

async function screenshot(page, file) {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
  const png = Buffer.from(data, 'base64');
  fs.writeFileSync(path.join(ARTEFACTS, file), png);
  return png;
}

// One browser for every check, and the stand-in's server shared by the checks that read it;
// both ended after the checks, also when one fails.
let browser;
const standins = {};
const servers = [];
before(() => {
  browser = launch(WORK);
  remember(-browser.pid);
});
after(async () => {
  for (const server of servers) (await server).stop();
  if (browser) await browser.close();
});

// The samples the plain stand-in's monitor has taken, written by it after each one.
const COUNT_FILE = path.join(WORK, 'standin-plain.count');
const samplesTaken = () => {
  try {
    return Number(fs.readFileSync(COUNT_FILE, 'utf8')) || 0;
  } catch {
    return 0;
  }
};

// The stand-in's server, plain or with the sensor parts (`--sensors`), each started once.
async function standinServer(kind = 'plain') {
  if (!standins[kind]) {
    const args = kind === 'sensors' ? ['--sensors', '--port', '0'] : ['--count-file', winePath(COUNT_FILE), '--port', '0'];
    standins[kind] = startServer(`standin-${kind}`, path.join(__dirname, 'live_standin.js'), args);
    servers.push(standins[kind].then((server) => server, () => ({ stop() {} })));
  }
  return standins[kind];
}

// A new page of the browser on the server's live page; `body` checks it.
async function onPage(server, body) {
  const page = await browser.openPage();
  await page.send('Page.navigate', { url: `http://127.0.0.1:${server.port}/` });
  await body(page, server.port);
  // Nothing the page did was refused by its own security policy, and it threw nothing.
  assert.deepStrictEqual(page.messages.filter((m) => /Content.Security.Policy|exception|error/i.test(m)), []);
  await page.send('Page.close');
}

test('a page opened after serve ran some seconds has its charts full of the history at once', async () => {
  const server = await standinServer();
  // serve samples from its start, asked or not: wait until its monitor has taken several samples,
  // read from the file the stand-in writes (a request would make a server sample that does not).
  const kept = await until('six samples taken by serve with no page open', 90, () => samplesTaken() >= 6 && samplesTaken());
  await onPage(server, async (page) => {
    const first = await until('the page showing its first sample', 60, async () => {
      const shown = await page.evaluate(READ_PAGE);
      // The stream's first sample may be drawn before /api/sample's answer brings the history.
      return shown !== null && shown.figures.time !== 'starting' && shown.historyMerged && shown.points > 0 && shown;
    });
    // Every point kept before the page opened, and more than the page could have seen itself
    // (its first sample and one per update from its stream).
    assert.ok(first.points >= kept, `${first.points} points on the page, ${kept} kept before`);
    assert.ok(first.points > first.updates + 1, `${first.points} points after ${first.updates} updates`);
    assert.strictEqual(first.ioPoints, first.points);
    // Each line has a point for each of them.
    for (const [cls, count] of first.lines.chart) assert.ok(count >= kept, `${cls}: ${count} points drawn`);
  });
});

test('the live page in Chromium shows the figures of /api/sample, updated from its stream, with the charts\' axes and current values', async () => {
  await onPage(await standinServer(), async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    assert.deepStrictEqual(shown.figures, expectedFigures(sample));
    assert.strictEqual(shown.status, 'live');
    // The chart has the samples so far (the history, the first fetch's and the stream's).
    assert.ok(shown.points >= 2, `${shown.points} points`);
    // The axes: percentages on the CPU and memory chart, rates with their units on the other,
    // times of day in UTC under both, none later than the sample shown.
    assert.deepStrictEqual(shown.ticks.chart.value, ['0 %', '25 %', '50 %', '75 %', '100 %']);
    const rates = shown.ticks['chart-io'].value;
    assert.strictEqual(rates[0], '0 B/s');
    assert.ok(rates.length >= 2 && rates.every((t) => /^\d+(\.\d+)? (B|KiB|MiB|GiB)\/s$/.test(t)), rates.join());
    // The sample's rates are 2 MB/s at most (the disk's read): the top is at or above that.
    const top = rates.at(-1);
    assert.ok(/MiB\/s$/.test(top) && parseFloat(top) >= 2e6 / 2 ** 20, top);
    for (const id of ['chart', 'chart-io']) {
      const times = shown.ticks[id].time;
      assert.ok(times.length >= 2, `${id}: ${times.join()}`);
      assert.deepStrictEqual(shown.ticks[id]['time-unit'], ['UTC'], id);
      for (const t of times) {
        assert.match(t, /^\d\d:\d\d(:\d\d)?$/, id);
        assert.ok(t <= sample.time.slice(11, 11 + t.length), `${id}: tick ${t} after the sample at ${sample.time}`);
      }
    }
    // One line per series with figures: no disk lines is wrong here, the stand-in's disk has rates.
    assert.deepStrictEqual(shown.lines.chart.map(([cls]) => cls), ['s-cpu', 's-memory']);
    assert.deepStrictEqual(shown.lines['chart-io'].map(([cls]) => cls), ['s-received', 's-sent', 's-read', 's-written']);
    // Without the sensor parts, no sensor panel, column or figure.
    assert.deepStrictEqual(shown.panels, { temperatures: false, power: false });
    assert.deepStrictEqual(shown.columns.map(([key]) => key), ['pid', 'name', 'cpu', 'memory', 'threads', 'handles', 'read', 'write']);
    assert.deepStrictEqual(Object.keys(shown.figures).filter((k) => /^(temp|power|battery)\.|\.(faults|gpu|gpuMemory)$/.test(k)), []);
    // The page's style applied (allowed by its hash): bars have a height and a colour.
    const bar = await page.evaluate(`(() => { const e = document.querySelector('.fill'); const s = getComputedStyle(e); return [e.getBoundingClientRect().height, s.backgroundColor, e.style.width]; })()`);
    assert.ok(bar[0] > 0, `bar height ${bar[0]}`);
    assert.notStrictEqual(bar[1], 'rgba(0, 0, 0, 0)');
    assert.match(bar[2], /^\d+(\.\d+)?%$/);
    const png = await screenshot(page, 'live-page.png');
    assert.strictEqual(png.subarray(1, 4).toString(), 'PNG');
  });
});

test('process names that are markup are shown as text; nothing in them runs or becomes an element', async () => {
  await onPage(await standinServer(), async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    const names = {
      3100: '<img src=x onerror="document.title=\'pwned\'">',
      6100: '<script>document.title="pwned by a script"</script>',
      6200: '</td></tr></table><b id="injected">bold</b>',
    };
    for (const [pid, name] of Object.entries(names)) {
      assert.ok(sample.processes.some((p) => p.pid === Number(pid) && p.name === name), `pid ${pid} in the sample`);
      assert.strictEqual(shown.figures[`process.${pid}.name`], name, `pid ${pid} shown as its text`);
    }
    const dom = await page.evaluate(`(() => ({
      title: document.title,
      images: document.querySelectorAll('img').length,
      scripts: document.querySelectorAll('script').length,
      injected: document.querySelectorAll('#injected, b').length,
      tables: document.querySelectorAll('table').length,
      rows: document.querySelectorAll('table.processes tbody tr').length,
    }))()`);
    assert.deepStrictEqual(dom, {
      title: 'norvane live',
      images: 0,
      scripts: 1,
      injected: 0,
      tables: sample.disks.length > 0 ? 3 : 2,
      rows: Math.min(MAX_ROWS, sample.processes.length),
    });
  });
});

// Clicks at the middle of the element `selector` as a user does (the mouse, not a script's click).
async function click(page, selector) {
  const box = await page.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)}); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

// Types `text` into the filter box in place of what it holds, as keys do.
async function typeFilter(page, text) {
  await page.evaluate(`(() => { const f = document.getElementById('filter'); f.focus(); f.select(); })()`);
  if (text === '') {
    for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
  } else {
    await page.send('Input.insertText', { text });
  }
}

// The page after at least one more update from its stream than `shown`.
async function nextUpdate(page, shown) {
  return until('another update from the stream', 60, async () => {
    const next = await page.evaluate(READ_PAGE);
    return next.updates > shown.updates && next;
  });
}

test('a click on a column heading sorts the process table, again reverses it, and the order holds across updates', async () => {
  await onPage(await standinServer(), async (page, port) => {
    await pageAndSample(page, port);
    const sortedBy = (shown) => shown.columns.filter(([, sort]) => sort !== null);
    // The stand-in's working sets (sample_sequence.js): memory-hog 3000 MiB, explorer 90,
    // svchost 40, busy-loop 20, the markup-named 10, System and the two markup copies of it 1
    // (equal ones by pid).
    const cases = [
      ['memory', 'descending', [2048, 5000, 388, 1200, 3100, 4, 6100, 6200]],
      ['memory', 'ascending', [4, 6100, 6200, 3100, 1200, 388, 5000, 2048]],
      ['pid', 'ascending', [4, 388, 1200, 2048, 3100, 5000, 6100, 6200]],
      ['pid', 'descending', [6200, 6100, 5000, 3100, 2048, 1200, 388, 4]],
    ];
    for (const [column, direction, pids] of cases) {
      await click(page, `table.processes th[data-column="${column}"]`);
      const shown = await page.evaluate(READ_PAGE);
      assert.deepStrictEqual(sortedBy(shown), [[column, direction]], `${column} ${direction}`);
      assert.deepStrictEqual(shown.pids, pids, `${column} ${direction}`);
      // A new sample redraws the table in the same order.
      const later = await nextUpdate(page, shown);
      assert.deepStrictEqual(later.pids, pids, `${column} ${direction}, after an update`);
      assert.deepStrictEqual(sortedBy(later), [[column, direction]]);
    }
    // By name: in the order of the names (letter case aside), and exactly reversed on a second click.
    await click(page, 'table.processes th[data-column="name"]');
    const byName = await page.evaluate(READ_PAGE);
    const names = byName.pids.map((pid) => byName.figures[`process.${pid}.name`]);
    const ordered = await page.evaluate(`(${JSON.stringify(names)}).every((n, i, a) => i === 0 || a[i - 1].toLowerCase().localeCompare(n.toLowerCase()) <= 0)`);
    assert.ok(ordered, names.join(' | '));
    assert.strictEqual(byName.pids.length, 8);
    await click(page, 'table.processes th[data-column="name"]');
    const reversed = await page.evaluate(READ_PAGE);
    assert.deepStrictEqual(reversed.pids, [...byName.pids].reverse());
    assert.match(reversed.count, /by NAME from the highest$/);
    // From the keyboard: a heading reached by focus and Enter sorts; the focus stays on it across
    // updates, so Enter again reverses. Handles (sample_sequence.js): System and its two markup
    // copies 3000, explorer 1500, svchost 600, memory-hog 250, busy-loop 40, the markup-named 20.
    await page.evaluate(`document.querySelector('table.processes th[data-column="handles"]').focus()`);
    const enter = async () => {
      for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, ...(type === 'keyDown' ? { text: '\r' } : {}) });
    };
    await enter();
    const byHandles = await page.evaluate(READ_PAGE);
    assert.deepStrictEqual(sortedBy(byHandles), [['handles', 'descending']]);
    assert.deepStrictEqual(byHandles.pids, [4, 6100, 6200, 5000, 388, 2048, 1200, 3100]);
    await nextUpdate(page, byHandles);
    assert.strictEqual(await page.evaluate(`document.activeElement.dataset.column`), 'handles');
    await enter();
    const back = await page.evaluate(READ_PAGE);
    assert.deepStrictEqual(back.pids, [3100, 1200, 2048, 388, 5000, 4, 6100, 6200]);
  });
});

test('the filter box hides the processes whose name and pid do not match, also after updates', async () => {
  await onPage(await standinServer(), async (page, port) => {
    await pageAndSample(page, port);
    await click(page, 'table.processes th[data-column="pid"]');
    const cases = [
      ['hog', [2048]],
      ['EXE', [388, 1200, 2048, 5000]],
      ['388', [388]],
      ['1', [1200]],
      ['pwned', [3100, 6100]],
      ['no such process', []],
      ['', [4, 388, 1200, 2048, 3100, 5000, 6100, 6200]],
    ];
    for (const [text, pids] of cases) {
      await typeFilter(page, text);
      const shown = await page.evaluate(READ_PAGE);
      assert.strictEqual(await page.evaluate(`document.getElementById('filter').value`), text);
      assert.deepStrictEqual(shown.pids, pids, JSON.stringify(text));
      if (text) assert.match(shown.count, new RegExp(`, ${pids.length} matching,`));
      const later = await nextUpdate(page, shown);
      assert.deepStrictEqual(later.pids, pids, `${JSON.stringify(text)} after an update`);
    }
  });
});

test('with the sensor parts: the temperatures panel, the power line and the per-process GPU and page faults, as the stand-in gives them', async () => {
  await onPage(await standinServer('sensors'), async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    assert.deepStrictEqual(withoutPower(shown.figures), expectedFigures(sample));
    assert.deepStrictEqual(shown.panels, { temperatures: true, power: true });
    // Word for word, from the figures of sensor_figures.js.
    const expected = {
      'temp.ACPI\\ThermalZone\\TZ00': '47.9 °C',
      'temp.ACPI\\ThermalZone\\CPUZ': '71 °C',
      'temp.Test GPU 4000': '58 °C',
      'power.text': 'on battery · charge 63 % · 2 h 5 min 9 s left',
      'battery.BAT0': 'BAT0: 31.6 Wh of 50.1 Wh · design 56 Wh · discharging 12.3 W · 11.87 V',
      'battery.BAT1': 'BAT1: full 20 Wh',
      'process.1200.gpu': '41.5',
      'process.1200.gpuMemory': '312 MiB',
      'process.388.gpu': '0.3',
      'process.388.gpuMemory': '-',
      'process.4.gpu': '-',
      'process.4.faults': String(sensors.pageFaults(4)),
      'process.2048.faults': '20487',
    };
    for (const [key, text] of Object.entries(expected)) assert.strictEqual(shown.figures[key], text, key);
    const sourceTexts = await page.evaluate(`[...document.querySelectorAll('#temperatures tbody tr')].map((r) => r.lastChild.textContent)`);
    assert.deepStrictEqual(sourceTexts, ['thermal zone', 'thermal zone', 'GPU']);
    assert.deepStrictEqual(shown.columns.map(([key]) => key), ['pid', 'name', 'cpu', 'memory', 'threads', 'handles', 'read', 'write', 'faults', 'gpu', 'gpuMemory']);
    // The GPU column sorts like the others.
    await click(page, 'table.processes th[data-column="gpu"]');
    const byGpu = await page.evaluate(READ_PAGE);
    assert.deepStrictEqual(byGpu.pids.slice(0, 2), [1200, 388]);
    await screenshot(page, 'live-page-sensors.png');
  });
});

test('the live page with the real monitor: every logical processor, node.exe among the processes, memory as Linux counts it', async () => {
  const real = await startServer('real', path.join(ROOT, 'npm', 'norvane', 'cli.js'), ['serve', '--port', '0']);
  servers.push(real);
  await onPage(real, async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    assert.deepStrictEqual(withoutPower(shown.figures), expectedFigures(sample));
    // The sensor panels show what the monitor gives, nothing where it gives nothing.
    assert.strictEqual(shown.panels.power, sample.power !== undefined);
    assert.strictEqual(shown.panels.temperatures, (sample.temperatures || []).length > 0);
    if (sample.power === undefined) assert.ok(!('power.text' in shown.figures));
    // Wine reports the Linux host's processors and its memory less one page.
    assert.strictEqual(sample.cpu.processors.length, os.cpus().length);
    const memTotal = Number(/^MemTotal:\s+(\d+) kB$/m.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) * 1024;
    assert.ok(Math.abs(sample.memory.total - memTotal) <= 4096, `${sample.memory.total} against ${memTotal}`);
    assert.ok(shown.figures['mem.text'].includes(`of ${humanBytes(memTotal - 4096)}`), shown.figures['mem.text']);
    assert.ok(sample.processes.some((p) => p.name === 'node.exe'), sample.processes.map((p) => p.name).join());
    assert.ok(sample.cpu.usage >= 0 && sample.cpu.usage <= 100, `${sample.cpu.usage}`);
    // The real serve keeps its history too: the charts grow by the point of each sample, the
    // lines drawn through them.
    const grown = await until('eight points on the charts', 90, async () => {
      const now = await page.evaluate(READ_PAGE);
      return now.points >= 8 && now;
    });
    assert.deepStrictEqual(grown.lines.chart.map(([cls]) => cls), ['s-cpu', 's-memory']);
    for (const [cls, count] of grown.lines.chart) assert.ok(count >= 8, `${cls}: ${count} points drawn`);
    await screenshot(page, 'live-page-real.png');
  });
});

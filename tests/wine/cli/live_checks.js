// Run by live.driver.sh with the Linux node: the live page of `norvane serve` in headless
// Chromium (chromium_cdp.js), the server in node.exe under Wine (prefix LIVE_PREFIX). First with
// the stand-in monitor (live_standin.js), whose figures the checks compare with what the page
// shows and whose processes named as markup must appear as text; then with the real monitor,
// cross-checked with Linux's own figures. Screenshots go to LIVE_ARTEFACTS. Every wait is bounded;
// what the checks start is ended here in a finally, and by the driver on any path they miss.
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
// browser still shows the page it had before (navigating returns before the page is there).
const READ_PAGE = `document.getElementById('chart') === null ? null : (() => ({
  figures: Object.fromEntries([...document.querySelectorAll('[data-figure]')].map((e) => [e.dataset.figure, e.textContent])),
  updates: Number(document.body.dataset.updates || 0),
  points: Number(document.getElementById('chart').dataset.points),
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
  for (const p of s.processes) {
    const k = (column) => `process.${p.pid}.${column}`;
    f[k('pid')] = String(p.pid);
    f[k('name')] = p.name;
    f[k('cpu')] = p.cpuUsage === undefined ? '-' : p.cpuUsage.toFixed(1);
    f[k('memory')] = p.workingSet === undefined ? '-' : humanBytes(p.workingSet);
    f[k('threads')] = p.threads === undefined ? '-' : String(p.threads);
    f[k('handles')] = p.handles === undefined ? '-' : String(p.handles);
    f[k('read')] = rate(p.readBytesPerSecond);
    f[k('write')] = rate(p.writeBytesPerSecond);
  }
  return f;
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
let standin;
const servers = [];
before(() => {
  browser = launch(WORK);
  remember(-browser.pid);
});
after(async () => {
  for (const server of servers) server.stop();
  if (browser) await browser.close();
});

async function standinServer() {
  if (!standin) {
    standin = await startServer('standin', path.join(__dirname, 'live_standin.js'), ['--port', '0']);
    servers.push(standin);
  }
  return standin;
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

test('the live page in Chromium shows the figures of /api/sample, updated from its stream', async () => {
  await onPage(await standinServer(), async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    assert.deepStrictEqual(shown.figures, expectedFigures(sample));
    assert.strictEqual(shown.status, 'live');
    // The chart has the samples so far (the first fetch's and the stream's).
    assert.ok(shown.points >= 2, `${shown.points} points`);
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
      rows: sample.processes.length,
    });
  });
});

test('the live page with the real monitor: every logical processor, node.exe among the processes, memory as Linux counts it', async () => {
  const real = await startServer('real', path.join(ROOT, 'npm', 'norvane', 'cli.js'), ['serve', '--port', '0']);
  servers.push(real);
  await onPage(real, async (page, port) => {
    const { shown, sample } = await pageAndSample(page, port);
    assert.deepStrictEqual(shown.figures, expectedFigures(sample));
    // Wine reports the Linux host's processors and its memory less one page.
    assert.strictEqual(sample.cpu.processors.length, os.cpus().length);
    const memTotal = Number(/^MemTotal:\s+(\d+) kB$/m.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) * 1024;
    assert.ok(Math.abs(sample.memory.total - memTotal) <= 4096, `${sample.memory.total} against ${memTotal}`);
    assert.ok(shown.figures['mem.text'].includes(`of ${humanBytes(memTotal - 4096)}`), shown.figures['mem.text']);
    assert.ok(sample.processes.some((p) => p.name === 'node.exe'), sample.processes.map((p) => p.name).join());
    assert.ok(sample.cpu.usage >= 0 && sample.cpu.usage <= 100, `${sample.cpu.usage}`);
    await screenshot(page, 'live-page-real.png');
  });
});

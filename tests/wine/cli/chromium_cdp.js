// Headless Chromium driven over the DevTools protocol, for the live page's checks: the browser
// is started with --remote-debugging-pipe (commands as JSON on its file descriptor 3, answers
// and events on 4, each message ended by a NUL), so no port is opened and nothing else can talk
// to it. It runs in a process group of its own with its own profile folder under `workDir`;
// close() kills the whole group and waits for it, and callers call it in a finally.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Fails with `what` when `promise` has not settled within `ms`.
function bounded(ms, what, promise) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

function launch(workDir, { width = 1100, height = 1400 } = {}) {
  const profile = fs.mkdtempSync(path.join(workDir, 'chromium-profile-'));
  const log = fs.openSync(path.join(workDir, 'chromium.log'), 'a');
  const child = spawn(
    CHROMIUM,
    [
      '--headless',
      // As root (the suites' machines) Chromium refuses to start with its sandbox.
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-extensions',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--mute-audio',
      `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`,
      '--remote-debugging-pipe',
      'about:blank',
    ],
    { stdio: ['ignore', log, log, 'pipe', 'pipe'], detached: true },
  );
  fs.closeSync(log);
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
    child.once('error', (error) => resolve({ error }));
  });
  let nextId = 1;
  const waiting = new Map();
  const listeners = new Set();
  let buffered = '';
  let failure;
  fromBrowser.setEncoding('utf8');
  fromBrowser.on('data', (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id !== undefined && waiting.has(message.id)) {
        const { resolve, reject, method } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const gone = (error) => {
    failure = failure || error;
    for (const { reject } of waiting.values()) reject(failure);
    waiting.clear();
  };
  fromBrowser.on('error', gone);
  toBrowser.on('error', gone);
  child.once('exit', (code, signal) => gone(new Error(`Chromium ended (code ${code}, signal ${signal})`)));
  child.once('error', gone);

  function send(method, params = {}, sessionId) {
    if (failure) return Promise.reject(failure);
    const id = nextId++;
    const answer = new Promise((resolve, reject) => waiting.set(id, { resolve, reject, method }));
    toBrowser.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    return bounded(30000, method, answer);
  }

  // A new page, with its session: send(method, params) for that page, evaluate(expression) for a
  // value of the page's JavaScript (awaited when it is a Promise).
  async function openPage() {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const page = {
      send: (method, params) => send(method, params, sessionId),
      async evaluate(expression) {
        const r = await page.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
        if (r.exceptionDetails) throw new Error(`page script failed: ${JSON.stringify(r.exceptionDetails).slice(0, 500)}`);
        return r.result.value;
      },
      // Console messages and exceptions of the page, for the checks' diagnostics.
      messages: [],
    };
    listeners.add((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        page.messages.push(`console.${message.params.type}: ${message.params.args.map((a) => a.value ?? a.description).join(' ')}`);
      } else if (message.method === 'Runtime.exceptionThrown') {
        page.messages.push(`exception: ${message.params.exceptionDetails.text} ${JSON.stringify(message.params.exceptionDetails.exception || {}).slice(0, 300)}`);
      } else if (message.method === 'Log.entryAdded') {
        page.messages.push(`log ${message.params.entry.level}: ${message.params.entry.text}`);
      }
    });
    await page.send('Runtime.enable');
    await page.send('Page.enable');
    await page.send('Log.enable');
    return page;
  }

  async function close() {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
    await bounded(20000, 'Chromium ending', exited);
    fs.rmSync(profile, { recursive: true, force: true });
  }

  return { pid: child.pid, send, openPage, close };
}

module.exports = { launch, bounded };

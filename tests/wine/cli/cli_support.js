// Helpers of the command and metrics suites: the package folder, the command run in this process
// with streams that record what it writes, and the command run as a node.exe child (its output
// through files: under Wine a node.exe cannot write to a pipe).
'use strict';
const path = require('node:path');
const { ROOT, runInFolder } = require('../support.js');

const PACKAGE_DIR = path.join(ROOT, 'npm', 'norvane');
const CLI = path.join(PACKAGE_DIR, 'cli.js');

function recorder(isTTY) {
  const chunks = [];
  return {
    isTTY,
    write(chunk) {
      chunks.push(String(chunk));
      return true;
    },
    text: () => chunks.join(''),
  };
}

// main() of the command; resolves with its exit code and what it wrote. `tty` makes stdout
// claim to be a terminal; `api` is the Promise API it collects through and `createMonitor` what
// makes the monitor of top (the real ones when left out).
async function runCommand(argv, { tty = false, env = {}, api, createMonitor } = {}) {
  const { main } = require(CLI);
  const stdout = recorder(tty);
  const stderr = recorder(false);
  const code = await main(argv, { stdout, stderr, env, ...(api ? { api } : {}), ...(createMonitor ? { createMonitor } : {}) });
  return { code, stdout: stdout.text(), stderr: stderr.text() };
}

// The command as its own process, the way the bin runs it.
function runChild(args, env = {}) {
  const r = runInFolder(process.execPath, [CLI, ...args], { env });
  if (r.error) throw r.error;
  return { code: r.status, stdout: r.stdout, stderr: r.stderr };
}

// Fails with `what` when `promise` has not settled within `seconds` (a bound that proves "does
// not hang", far above the time it takes).
function within(seconds, what, promise) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// `norvane serve --port 0` run by main() in this process, with `io` (a stand-in `api`,
// `createMonitor`) beside streams that record what it writes; resolves once that output matches
// `listening`, whose first group is the port. stop() sends the signal serve stops on and resolves
// with its exit code.
async function startServe(io, listening) {
  const { main } = require(CLI);
  let out = '';
  const write = (s) => {
    out += s;
    return true;
  };
  const running = main(['serve', '--port', '0'], { stdout: { write }, stderr: { write }, env: {}, ...io });
  let settled = false;
  running.finally(() => {
    settled = true;
  });
  const port = await within(30, 'listening', (async () => {
    for (;;) {
      const m = listening.exec(out);
      if (m) return Number(m[1]);
      if (settled) throw new Error(`serve ended: ${out}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })());
  return {
    port,
    output: () => out,
    async stop(signal = 'SIGINT') {
      if (!settled) process.emit(signal, signal);
      return within(30, 'serve stopping', running);
    },
  };
}

// Prometheus's text format, as far as the exporter writes it: families with one HELP and one TYPE
// line each, then their samples. Throws on a line it does not understand.
function parseExposition(text) {
  const families = new Map();
  const family = (name) => {
    if (!families.has(name)) families.set(name, { name, help: undefined, type: undefined, samples: [] });
    return families.get(name);
  };
  for (const line of text.split('\n')) {
    if (line === '') continue;
    let m = /^# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)$/.exec(line);
    if (m) {
      const f = family(m[2]);
      const key = m[1] === 'HELP' ? 'help' : 'type';
      if (f[key] !== undefined) throw new Error(`second ${m[1]} line for ${m[2]}`);
      if (f.samples.length > 0) throw new Error(`${m[1]} of ${m[2]} after its samples`);
      f[key] = m[3];
      continue;
    }
    m = /^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$/.exec(line);
    if (!m) throw new Error(`not a metric line: ${line}`);
    const labels = {};
    if (m[2]) {
      const re = /([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$)/gy;
      let l;
      while ((l = re.exec(m[2])) !== null) {
        labels[l[1]] = l[2].replace(/\\(.)/g, (_, c) => (c === 'n' ? '\n' : c));
        if (re.lastIndex === m[2].length) break;
      }
      if (re.lastIndex !== m[2].length) throw new Error(`bad labels: ${line}`);
    }
    if (!families.has(m[1])) throw new Error(`sample of ${m[1]} before its HELP and TYPE`);
    family(m[1]).samples.push({ labels, value: Number(m[3]) });
  }
  return families;
}


// Fixed records of a machine with everything Wine lacks: swap, two volumes, two interfaces with
// traffic, a GPU with memory in use, a process using more than one logical processor.
const RECORDS = {
  getHostInfo: {
    hostName: 'node-7',
    osName: 'Windows',
    osVersion: '11 (22631)',
    osType: 'windows',
    arch: 'x86_64',
    bootTime: new Date('2026-12-01T08:00:00Z'),
    uptime: 86400,
  },
  getCpuInfo: { modelName: 'Test CPU', physicalCores: 4, logicalCores: 8, frequency: Math.fround(3.6), usage: 37 },
  getMemoryInfo: {
    total: 16384,
    usage: 62.5,
    used: 10240,
    free: 6144,
    swapTotal: 8192,
    swapUsed: 4096,
    swapFree: 4096,
    swapUsage: 50,
  },
  getDiskInfo: {
    totalSpace: 1163,
    totalUsedSpace: 700,
    totalFreeSpace: 463,
    totalUsage: 60.19,
    readSpeed: 12.5,
    writeSpeed: 0.25,
    disks: [
      { name: 'System', mount: 'C:', totalSpace: 237, usedSpace: 200, freeSpace: 37, usage: 84 },
      { name: '', mount: 'D:\\Data', totalSpace: 926, usedSpace: 500, freeSpace: 426, usage: 54 },
    ],
  },
  getNetworkInfo: [
    // upload is what the interface received, download what it sent.
    { name: 'Ethernet', ipInfo: [], upload: 1.5, download: 2.25, macAddr: '00:11:22:33:44:55' },
    { name: 'Wi-Fi "2"', ipInfo: [], upload: 1048576, download: 0.01, macAddr: '00:11:22:33:44:66' },
  ],
  getGpuInfo: { model: 'Test GPU 4000', memoryUsed: 1234.56, memoryTotal: 8192, memoryFree: 6957.44, usage: 12 },
  getCurrentProcessInfo: {
    pid: 4242,
    name: 'node.exe',
    startTime: 1797800000,
    runTime: 60,
    cpuUsage: 150,
    memoryUsage: 0.61,
    usedMemory: 100.5,
  },
};

// Stand-in functions of the Promise API: `answers` maps a name to its record, to an Error its
// Promise rejects with, or to a function of the call's arguments. Every call is counted.
function standInApi(answers) {
  const calls = {};
  const api = {};
  for (const [name, answer] of Object.entries(answers)) {
    api[name] = async (...args) => {
      calls[name] = (calls[name] || 0) + 1;
      // A turn of the event loop, as a call that runs on another thread takes at least.
      await new Promise((resolve) => setImmediate(resolve));
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer(...args) : answer;
    };
  }
  return { calls, api };
}

module.exports = { PACKAGE_DIR, CLI, RECORDS, runCommand, runChild, parseExposition, standInApi, within, startServe };

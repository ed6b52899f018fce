// Shared helpers of the Wine suites (node.exe --test under Wine, started by scripts/wine-node.sh,
// each suite in its own copy of the Wine prefix, so fixtures may change the registry freely).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
// NORVANE_BUILD_ROOT (a Linux path, passed through by Wine) selects another build tree.
const BUILD = process.env.NORVANE_BUILD_ROOT
  ? path.join('Z:' + process.env.NORVANE_BUILD_ROOT.replace(/\//g, '\\'), 'win64')
  : path.join(ROOT, 'build', 'win64');

const addonPath = path.join(BUILD, 'norvane_node', 'norvane.node');

// The nine functions in the order the module defines them, as the suites expect to find them:
// written out here, once for every suite, and never read from the binary or the package, whose
// own order is what the suites check against it.
const EXPORT_ORDER = Object.freeze([
  'getHostInfo',
  'getNetworkInfo',
  'getCurrentNetwork',
  'getProcessInfo',
  'getCurrentProcessInfo',
  'getCpuInfo',
  'getMemoryInfo',
  'getDiskInfo',
  'getGpuInfo',
]);

// The properties of each record in the order the module creates them, likewise written out once;
// a name ending in '?' is left out of a record that has no such figure.
const RECORD_KEYS = Object.freeze({
  HostInfo: ['hostName', 'osName', 'osVersion', 'osType', 'arch', 'bootTime', 'uptime'],
  IpInfo: ['ipAddress', 'netmask'],
  NetworkInfo: ['name', 'ipInfo', 'upload', 'download', 'macAddr'],
  ProcessInfo: ['pid', 'name', 'startTime', 'runTime', 'cpuUsage?', 'memoryUsage?', 'usedMemory'],
  CpuInfo: ['modelName', 'physicalCores', 'logicalCores', 'frequency', 'usage'],
  MemoryInfo: ['total', 'usage', 'used', 'free', 'swapTotal?', 'swapUsed?', 'swapFree?', 'swapUsage?'],
  DiskItem: ['name', 'mount', 'totalSpace', 'usedSpace', 'freeSpace', 'usage'],
  DiskInfo: ['totalSpace', 'totalUsedSpace', 'totalFreeSpace', 'totalUsage', 'readSpeed', 'writeSpeed', 'disks'],
  GpuInfo: ['model', 'memoryUsed', 'memoryTotal', 'memoryFree', 'usage'],
});
const fixturesDir = path.join(BUILD, 'tests', 'wine', 'fixtures');

// The Wine this suite runs under, 8 or 10 (scripts/wine_env.sh exports NORVANE_WINE, and Wine
// passes the Linux environment on), for the checks whose expectation is one Wine's answer: such a
// check names the Wine in its title. docs/wine_versions.md lists where the two differ.
const WINE_VERSION = Number(process.env.NORVANE_WINE);
if (WINE_VERSION !== 8 && WINE_VERSION !== 10) {
  throw new Error(`NORVANE_WINE is ${JSON.stringify(process.env.NORVANE_WINE)}: run the Wine suites through scripts/wine-node.sh`);
}

function loadAddon() {
  return require(addonPath);
}

// Runs Wine's reg.exe (add / delete / query); throws with its output when it fails. Its standard
// streams are ignored: under Wine a child must not inherit node.exe's redirected descriptors.
function reg(...args) {
  const r = runInFolder('C:\\windows\\system32\\reg.exe', args);
  if (r.error || r.status !== 0) {
    throw new Error(childFailure(`reg ${args.join(' ').slice(0, 200)}`, r));
  }
}

// Why a child of runInFolder did not succeed, for a failure message: how it ended and what it
// left on its standard error, without which a failure on a loaded machine cannot be told apart.
function childFailure(what, r) {
  const ended = r.error ? `could not run (${r.error.message})` : r.signal ? `was ended by ${r.signal}` : `exited with ${r.status}`;
  const stderr = r.stderr ? r.stderr.trimEnd() : '';
  return `${what} ${ended}${stderr ? `; its standard error:\n${stderr}` : '; nothing on its standard error'}`;
}

// The present time in whole seconds since 1970, as the collectors compute it.
function nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

// Runs `body` in a worker thread that loads the addon on its own and resolves with what the body
// returns. The body is the source of a function body that sees `addon` and `workerData`.
function inWorker(body, workerData) {
  const { Worker } = require('node:worker_threads');
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(${JSON.stringify(addonPath)});
    parentPort.postMessage((() => { ${body} })());`;
  const worker = new Worker(source, { eval: true, workerData });
  return new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

// Runs a program (a node.exe: process.execPath, or a fixture .exe) in a temporary folder of its
// own and returns { status, signal, error, ms, stdout, stderr, files }. Its standard output and
// error go to files there, read back when it ends: under Wine a node.exe cannot write to a Linux
// pipe, and a child must not inherit the redirected descriptors of the suite. `args` is a list,
// or a function of the folder that returns one (it may write a script there first); `env` holds
// variables added to this process's environment, or is a function of the folder that returns
// them (for a path the child writes to that it finds in its environment); `files`
// names files the child writes into the folder, whose text comes back in `files` (undefined for
// one it did not write). A child still running after `timeout` ms is killed (error ETIMEDOUT).
function runInFolder(file, args = [], { env, cwd, timeout = 120000, files = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-child-'));
  try {
    const argv = typeof args === 'function' ? args(dir) : args;
    const added = typeof env === 'function' ? env(dir) : env;
    const out = fs.openSync(path.join(dir, 'stdout'), 'w');
    const err = fs.openSync(path.join(dir, 'stderr'), 'w');
    const started = Date.now();
    let r;
    try {
      r = spawnSync(file, argv, {
        stdio: ['ignore', out, err],
        env: added === undefined ? process.env : { ...process.env, ...added },
        cwd,
        windowsHide: true,
        timeout,
      });
    } finally {
      fs.closeSync(out);
      fs.closeSync(err);
    }
    const read = (name) => (fs.existsSync(path.join(dir, name)) ? fs.readFileSync(path.join(dir, name), 'utf8') : undefined);
    return {
      status: r.status,
      signal: r.signal,
      error: r.error,
      ms: Date.now() - started,
      stdout: read('stdout'),
      stderr: read('stderr'),
      files: Object.fromEntries(files.map((name) => [name, read(name)])),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// For the test file that calls it: puts the stand-in pdh.dll (fixtures/host_processor) in
// system32 in place of Wine's before its tests, for the children they start with
// WINEDLLOVERRIDES, and Wine's back after them.
function useStandInPdh() {
  const { before, after } = require('node:test');
  const systemPdh = 'C:\\windows\\system32\\pdh.dll';
  const savedPdh = 'C:\\windows\\system32\\pdh.dll.norvane-saved';
  before(() => {
    fs.renameSync(systemPdh, savedPdh);
    fs.copyFileSync(path.join(fixturesDir, 'host_processor', 'pdh.dll'), systemPdh);
  });
  after(() => {
    fs.rmSync(systemPdh, { force: true });
    fs.renameSync(savedPdh, systemPdh);
  });
}

// Spins on the calling thread until this process has had `seconds` of processor time (or
// `limitMs` have passed) and returns the processor seconds it had meanwhile: work of a known
// amount for counters of CPU time to show, however much of a processor the system gives the
// thread (beside other busy programs, or under taskset -c 0,1, a 300 ms spin got 0.07 s).
function spinFor(seconds, limitMs = 10000) {
  const before = process.cpuUsage();
  const spent = () => {
    const { user, system } = process.cpuUsage(before);
    return (user + system) / 1e6;
  };
  const until = Date.now() + limitMs;
  // Asked every 10 ms only: under Wine each question is a call to its server, kernel time that
  // would make up most of the spin.
  while (spent() < seconds && Date.now() < until) {
    const slice = Date.now() + 10;
    while (Date.now() < slice);
  }
  return spent();
}

module.exports = {
  WINE_VERSION,
  useStandInPdh,
  ROOT,
  BUILD,
  EXPORT_ORDER,
  RECORD_KEYS,
  addonPath,
  childFailure,
  fixturesDir,
  loadAddon,
  reg,
  nowSeconds,
  inWorker,
  runInFolder,
  spinFor,
};

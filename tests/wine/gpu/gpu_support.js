// Helpers of the GPU suites: the stand-in nvml.dll (tests/wine/fixtures/gpu), whose figures and
// failures come from NORVANE_NVML_* environment variables and which logs every call it gets,
// and fresh node.exe children for settings that Wine reads once per process.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { addonPath, childFailure, fixturesDir, runInFolder } = require('../support.js');

const SYSTEM32_NVML = 'C:\\windows\\system32\\nvml.dll';
const NVSMI_DIR = 'C:\\Program Files\\NVIDIA Corporation\\NVSMI';
const LOG = path.join(os.tmpdir(), 'norvane-nvml-calls.log');

function standin(variant = 'full') {
  return path.join(fixturesDir, 'gpu', variant, 'nvml.dll');
}

function install(variant, destination = SYSTEM32_NVML) {
  fs.mkdirSync(path.dirname(destination), { recursive: true });
  fs.copyFileSync(standin(variant), destination);
}

function remove(destination = SYSTEM32_NVML) {
  fs.rmSync(destination, { force: true });
}

// Sets the stand-in's behaviour (names without the NORVANE_NVML_ prefix), clearing what an
// earlier call set, and starts an empty call log.
function configure(settings = {}) {
  for (const name of Object.keys(process.env)) {
    if (name.startsWith('NORVANE_NVML_')) delete process.env[name];
  }
  for (const [name, value] of Object.entries(settings)) {
    process.env[`NORVANE_NVML_${name}`] = String(value);
  }
  process.env.NORVANE_NVML_LOG = LOG;
  fs.rmSync(LOG, { force: true });
}

// The calls the stand-in received since configure(); [] when it was never loaded.
function calls() {
  return fs.existsSync(LOG) ? fs.readFileSync(LOG, 'utf8').split('\n').filter(Boolean) : [];
}

// Runs getGpuInfo `times` times in a fresh node.exe and returns the results, which come back
// in a file.
function gpuInfoInChild(times = 1) {
  const r = runInFolder(process.execPath, (dir) => {
    const script = path.join(dir, 'child.js');
    fs.writeFileSync(
      script,
      `const addon = require(${JSON.stringify(addonPath)});\n` +
        `const results = [];\n` +
        `for (let i = 0; i < ${times}; i++) results.push(addon.getGpuInfo());\n` +
        `require('node:fs').writeFileSync(${JSON.stringify(path.join(dir, 'result.json'))}, JSON.stringify(results));\n`,
    );
    return [script];
  }, { files: ['result.json'] });
  if (r.error || r.status !== 0) {
    throw new Error(childFailure('child node.exe', r));
  }
  return JSON.parse(r.files['result.json']);
}

const FIELDS = ['model', 'memoryUsed', 'memoryTotal', 'memoryFree', 'usage'];

module.exports = {
  SYSTEM32_NVML,
  LOG,
  NVSMI_DIR,
  FIELDS,
  standin,
  install,
  remove,
  configure,
  calls,
  gpuInfoInChild,
};

// Runs the probe program (tests/wine/fixtures/gpu/gpu_probe.cpp) and returns its result lines.
function probe(...args) {
  const exe = path.join(fixturesDir, 'gpu', 'gpu_probe.exe');
  const r = runInFolder(exe, (dir) => [path.join(dir, 'out.txt'), ...args], { files: ['out.txt'] });
  if (r.error || r.status !== 0) {
    throw new Error(childFailure(`gpu_probe ${args.join(' ')}`, r));
  }
  return r.files['out.txt'].split(/\r?\n/).filter(Boolean);
}

module.exports.probe = probe;

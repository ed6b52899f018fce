// Helpers of the command and metrics suites: the package folder, the command run in this process
// with streams that record what it writes, and the command run as a node.exe child (its output
// through files: under Wine a node.exe cannot write to a pipe).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ROOT } = require('../support.js');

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
// claim to be a terminal.
async function runCommand(argv, { tty = false, env = {} } = {}) {
  const { main } = require(CLI);
  const stdout = recorder(tty);
  const stderr = recorder(false);
  const code = await main(argv, { stdout, stderr, env });
  return { code, stdout: stdout.text(), stderr: stderr.text() };
}

// The command as its own process, the way the bin runs it.
function runChild(args, env = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-cli-'));
  try {
    const out = fs.openSync(path.join(dir, 'out'), 'w');
    const err = fs.openSync(path.join(dir, 'err'), 'w');
    const r = spawnSync(process.execPath, [CLI, ...args], {
      stdio: ['ignore', out, err],
      env: { ...process.env, ...env },
      windowsHide: true,
      timeout: 120000,
    });
    fs.closeSync(out);
    fs.closeSync(err);
    if (r.error) throw r.error;
    return {
      code: r.status,
      stdout: fs.readFileSync(path.join(dir, 'out'), 'utf8'),
      stderr: fs.readFileSync(path.join(dir, 'err'), 'utf8'),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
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

module.exports = { PACKAGE_DIR, CLI, runCommand, runChild, parseExposition };

// Shared by the monitor's suites: the package's monitor module, Linux's /proc/stat as Wine sees
// it, and a busy node.exe child that is stopped also when a test fails.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { ROOT } = require('../support.js');

const PACKAGE_DIR = path.join(ROOT, 'npm', 'norvane');
const monitorModule = require(path.join(PACKAGE_DIR, 'monitor.js'));

// USER_HZ of Linux's /proc/stat (sysconf(_SC_CLK_TCK) is 100 on every Linux architecture Wine
// runs on); Wine converts the ticks to 100 ns units with it.
const TICKS_PER_SECOND = 100;

// Per logical processor, cumulative seconds in the modes Wine reports: user (user + nice), kernel
// without idle (system + iowait + irq + softirq + steal) and idle.
function procStat() {
  return fs
    .readFileSync('Z:\\proc\\stat', 'utf8')
    .split('\n')
    .filter((line) => /^cpu\d+ /.test(line))
    .map((line) => {
      const [user, nice, system, idle, iowait, irq, softirq, steal] = line.split(/\s+/).slice(1).map(Number);
      return {
        user: (user + nice) / TICKS_PER_SECOND,
        kernel: (system + iowait + irq + softirq + steal) / TICKS_PER_SECOND,
        idle: idle / TICKS_PER_SECOND,
      };
    });
}

// The Linux process whose command line holds `marker` (Wine's processes show their Windows command
// line there), or undefined.
function linuxPidOf(marker) {
  for (const name of fs.readdirSync('Z:\\proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readFileSync(`Z:\\proc\\${name}\\cmdline`, 'latin1').includes(marker)) return name;
    } catch {
      // ended while being looked at
    }
  }
  return undefined;
}

// What Linux counted for a process: user and kernel seconds (all its threads).
function linuxProcessSeconds(linuxPid) {
  const stat = fs.readFileSync(`Z:\\proc\\${linuxPid}\\stat`, 'latin1');
  // After the command in parentheses: state is the first field, utime the 12th, stime the 13th.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { user: Number(fields[11]) / TICKS_PER_SECOND, kernel: Number(fields[12]) / TICKS_PER_SECOND };
}

// A node.exe child spinning on its main thread (for at most 60 s), with the Windows pid Wine gave
// it and a marker in its command line by which its Linux process is found (linuxSeconds() reads
// what Linux counted for it). stop() ends it and waits (bounded) for its exit.
let spinners = 0;
async function startSpinner(seconds = 60) {
  const marker = `norvane-spinner-${process.pid}-${++spinners}`;
  const script = `/*${marker}*/ const end = Date.now() + ${seconds * 1000}; while (Date.now() < end) {}`;
  const child = spawn(process.execPath, ['-e', script], {
    stdio: 'ignore',
    windowsHide: true,
  });
  await new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let linuxPid;
  return {
    pid: child.pid,
    linuxSeconds() {
      if (linuxPid === undefined) linuxPid = linuxPidOf(marker);
      assert.ok(linuxPid, `the Linux process of ${marker} is found`);
      return linuxProcessSeconds(linuxPid);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 10000).unref())]);
    },
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { PACKAGE_DIR, monitorModule, procStat, startSpinner, sleep };

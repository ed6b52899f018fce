// `norvane top` with the stand-in monitor (sample_sequence.js), as its own process: the terminal
// suite runs it in a tmux pane to see the screen of samples it knows. Arguments are top's. Its
// processes have parents (explorer started busy-loop and memory-hog, memory-hog the markup one,
// System svchost) for the tree, a stand-in detail each (command line "C:\stand-in\<name>" --pid
// <pid>, user STANDIN\tester), and a stand-in ending that takes the process out of the samples
// that follow.
'use strict';
const path = require('node:path');
const { main } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'cli.js'));
const standin = require('./sample_sequence.js');

const processors = Number(process.env.STANDIN_PROCESSORS || 4);
const PARENTS = { 1200: 5000, 2048: 5000, 3100: 2048, 388: 4 };
const ended = new Set();

function createMonitor() {
  const monitor = standin.createMonitor({ processors });
  const sample = monitor.sample.bind(monitor);
  monitor.sample = async () => {
    const s = await sample();
    s.processes = s.processes.filter((p) => !ended.has(p.pid)).map((p) => ({ ...p, parentPid: PARENTS[p.pid] ?? 0 }));
    return s;
  };
  return monitor;
}

function getProcessDetail(pid) {
  const p = standin.PROCESSES.find((x) => x.pid === pid);
  if (!p || ended.has(pid)) return null;
  return { pid, commandLine: `"C:\\stand-in\\${p.name}" --pid ${pid}`, user: 'tester', domain: 'STANDIN', priorityClass: 'normal', accessDenied: false };
}

function endProcess(pid) {
  if (!standin.PROCESSES.some((x) => x.pid === pid) || ended.has(pid)) {
    const error = new Error('no such process');
    error.code = 'ESRCH';
    throw error;
  }
  ended.add(pid);
}

main(['top', ...process.argv.slice(2)], { createMonitor, getProcessDetail, endProcess }).then((code) => {
  process.exitCode = code;
});

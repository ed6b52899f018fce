// `norvane serve` with the stand-in monitor of sample_sequence.js for its live page, as its own
// node.exe process: the browser checks (live_checks.js) load the page and compare what it shows
// with samples they know. Two more processes are named as markup, which the page must show as
// text. Arguments are serve's.
'use strict';
const path = require('node:path');
const { main } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'cli.js'));
const { RECORDS, standInApi } = require('./cli_support.js');
const sequence = require('./sample_sequence.js');

const MARKUP = [
  { pid: 6100, name: '<script>document.title="pwned by a script"</script>' },
  { pid: 6200, name: '</td></tr></table><b id="injected">bold</b>' },
];

function createMonitor() {
  const monitor = sequence.createMonitor();
  const next = monitor.sample;
  monitor.sample = async () => {
    const sample = await next();
    const template = sample.processes[0];
    return { ...sample, processes: [...sample.processes, ...MARKUP.map((p) => ({ ...template, ...p, cpuUsage: 1 }))] };
  };
  return monitor;
}

main(['serve', ...process.argv.slice(2)], { api: standInApi(RECORDS).api, createMonitor }).then((code) => {
  process.exitCode = code;
});

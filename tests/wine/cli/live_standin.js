// `norvane serve` with the stand-in monitor of sample_sequence.js for its live page, as its own
// node.exe process: the browser checks (live_checks.js) load the page and compare what it shows
// with samples they know. Two more processes are named as markup, which the page must show as
// text. With `--sensors` first, the samples have the sensor parts of sensor_figures.js too; with
// `--count-file FILE`, the count of samples taken is written to FILE after each one, which the
// checks read without asking the server (a request would make it sample). The other arguments
// are serve's.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { main } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'cli.js'));
const { RECORDS, standInApi } = require('./cli_support.js');
const sequence = require('./sample_sequence.js');
const { withSensors } = require('./sensor_figures.js');

const MARKUP = [
  { pid: 6100, name: '<script>document.title="pwned by a script"</script>' },
  { pid: 6200, name: '</td></tr></table><b id="injected">bold</b>' },
];

const args = process.argv.slice(2);
const sensors = args[0] === '--sensors';
if (sensors) args.shift();
const countFile = args[0] === '--count-file' ? args.splice(0, 2)[1] : undefined;
let taken = 0;

function createMonitor() {
  const monitor = sequence.createMonitor();
  const next = monitor.sample;
  monitor.sample = async () => {
    const sample = await next();
    const template = sample.processes[0];
    const all = { ...sample, processes: [...sample.processes, ...MARKUP.map((p) => ({ ...template, ...p, cpuUsage: 1 }))] };
    taken += 1;
    if (countFile) fs.writeFileSync(countFile, String(taken));
    return sensors ? withSensors(all) : all;
  };
  return monitor;
}

main(['serve', ...args], { api: standInApi(RECORDS).api, createMonitor }).then((code) => {
  process.exitCode = code;
});

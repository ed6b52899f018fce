// Run by interfaces_checks.js in node.exe inside the test's namespace: a monitor's sample right
// after its baseline, then, once the check has sent its traffic, the next one. Arguments: the
// output file, the file it writes when the first sample is taken, the file it waits for.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { createMonitor } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'monitor.js'));

const [out, ready, go] = process.argv.slice(2);
const interfacesOf = (sample) => sample.interfaces;

const monitor = createMonitor();
const first = monitor.sampleSync();
fs.writeFileSync(ready, 'ready\n');
const deadline = Date.now() + 60000;
const wait = setInterval(() => {
  if (!fs.existsSync(go) && Date.now() < deadline) return;
  clearInterval(wait);
  const second = monitor.sampleSync();
  monitor.close();
  fs.writeFileSync(
    out,
    JSON.stringify({ first: interfacesOf(first), second: interfacesOf(second), interval: second.interval }),
  );
}, 20);

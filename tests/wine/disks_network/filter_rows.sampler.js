// Run by filter_rows.check.js in a copy of node.exe that lies beside the stand-in iphlpapi.dll
// (Windows' table with filter rows, virtual adapters, loopback and a tunnel): one monitor's
// sample against its baseline, written as JSON to the file named by the first argument.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [out, packageDir] = process.argv.slice(2);
const { createMonitor } = require(path.join(packageDir, 'monitor.js'));

const monitor = createMonitor();
try {
  fs.writeFileSync(out, JSON.stringify(monitor.sampleSync()));
} finally {
  monitor.close();
}

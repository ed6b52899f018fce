'use strict';
// The Wine and node.exe of this run, for the drivers' Linux-side checks that start Wine programs
// themselves: the driver (tests/wine/driver_support.sh, through scripts/wine_env.sh, the one place
// that maps NORVANE_WINE and NORVANE_NODE to paths) exports them. WINE runs a Windows program under
// that Wine whichever it is (scripts/wine/wine64), keeping the caller's environment and the
// program's process id.
const path = require('node:path');

function fromDriver(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: run this check through its driver (tests/wine/*.driver.sh), which sources scripts/wine_env.sh`);
  }
  return value;
}

const WINE = fromDriver('WINE');
const WINESERVER = fromDriver('WINESERVER');
const NODE_EXE = fromDriver('NODE_EXE');
const BASE_PREFIX = fromDriver('BASE_PREFIX');
// 8 or 10: for the checks whose expectation differs between the two Wines (named so).
const WINE_VERSION = Number(fromDriver('NORVANE_WINE'));
const winePath = (p) => `Z:${path.resolve(p).replace(/\//g, '\\')}`;

module.exports = { WINE, WINESERVER, NODE_EXE, BASE_PREFIX, WINE_VERSION, winePath };

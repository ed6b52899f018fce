// Where the bench finds the addon, the extension (the monitor's binding), the floor addon, the
// idle program and the thread probe: the Windows build tree (NORVANE_BUILD_ROOT, a Linux path,
// moves it, as for the tests).
'use strict';
const path = require('node:path');

const ROOT = path.join(__dirname, '..');
const BUILD = process.env.NORVANE_BUILD_ROOT
  ? path.join('Z:' + process.env.NORVANE_BUILD_ROOT.replace(/\//g, '\\'), 'win64')
  : path.join(ROOT, 'build', 'win64');

module.exports = {
  addonPath: path.join(BUILD, 'norvane_node', 'norvane.node'),
  extensionPath: path.join(BUILD, 'norvane_ext', 'norvane_ext.node'),
  floorPath: path.join(BUILD, 'bench', 'floor', 'norvane_floor.node'),
  idlePath: path.join(BUILD, 'bench', 'floor', 'bench_idle.exe'),
  threadRssPath: path.join(BUILD, 'bench', 'floor', 'bench_thread_rss.exe'),
  threadPerCallPath: path.join(BUILD, 'bench', 'floor', 'bench_thread_per_call.node'),
};

// What the entry, the Promise API and its worker threads share: the names of the nine functions
// in the binary's own export order, the platform the binary is built for, and where it lies.
'use strict';
const path = require('node:path');

const FUNCTION_NAMES = Object.freeze([
  'getHostInfo',
  'getNetworkInfo',
  'getCurrentNetwork',
  'getProcessInfo',
  'getCurrentProcessInfo',
  'getCpuInfo',
  'getMemoryInfo',
  'getDiskInfo',
  'getGpuInfo',
]);

const SUPPORTED_PLATFORM = 'win32';
const SUPPORTED_ARCH = 'x64';

// One prebuilt binary per platform, in the prebuilds/<platform>-<arch>/ layout that packages
// with binaries inside them use; the package ships only the one for Windows x64.
const BINARY_PATH = path.join(
  __dirname,
  'prebuilds',
  `${SUPPORTED_PLATFORM}-${SUPPORTED_ARCH}`,
  'norvane.node',
);

module.exports = { FUNCTION_NAMES, SUPPORTED_PLATFORM, SUPPORTED_ARCH, BINARY_PATH };

// What the entries, the Promise API and the monitor share: the names of the nine functions in the
// binary's own export order, the platform the binaries are built for, where they lie, and how one
// is loaded.
'use strict';
const fs = require('node:fs');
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

// One folder of prebuilt binaries per platform, in the prebuilds/<platform>-<arch>/ layout that
// packages with binaries inside them use; the package ships only the one for Windows x64.
const PREBUILDS = path.join(__dirname, 'prebuilds', `${SUPPORTED_PLATFORM}-${SUPPORTED_ARCH}`);
// The nine functions, exactly as they are specified.
const BINARY_PATH = path.join(PREBUILDS, 'norvane.node');
// Everything beside them: the monitor and the asynchronous forms, built from the same core.
const EXTENSION_PATH = path.join(PREBUILDS, 'norvane_ext.node');

function failure(code, message, cause) {
  const error = new Error(message, cause === undefined ? undefined : { cause });
  error.code = code;
  return error;
}

// Loads one of the package's binaries, or throws an Error whose code and message say what is
// wrong: another platform, a missing file, or a file Windows will not load. A bare dlopen message
// ("The specified module could not be found.") names neither the file nor the cause.
function loadBinary(file) {
  if (process.platform !== SUPPORTED_PLATFORM || process.arch !== SUPPORTED_ARCH) {
    throw failure(
      'ERR_NORVANE_UNSUPPORTED_PLATFORM',
      `norvane supports only Windows on x64 (${SUPPORTED_PLATFORM}-${SUPPORTED_ARCH}); ` +
        `this is ${process.platform}-${process.arch}`,
    );
  }
  if (!fs.existsSync(file)) {
    throw failure('ERR_NORVANE_BINARY_MISSING', `norvane's binary is missing: ${file} (reinstall the package)`);
  }
  try {
    return require(file);
  } catch (cause) {
    throw failure(
      'ERR_NORVANE_BINARY_UNLOADABLE',
      `norvane's binary ${file} could not be loaded: ${cause && cause.message}`,
      cause,
    );
  }
}

module.exports = {
  FUNCTION_NAMES,
  SUPPORTED_PLATFORM,
  SUPPORTED_ARCH,
  BINARY_PATH,
  EXTENSION_PATH,
  loadBinary,
};

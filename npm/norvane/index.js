// The package entry: refuses a platform the binary is not built for, loads the binary, and
// exports its nine functions exactly as it defines them (same objects, same order).
'use strict';
const fs = require('node:fs');
const { SUPPORTED_PLATFORM, SUPPORTED_ARCH, BINARY_PATH } = require('./binary.js');

function failure(code, message, cause) {
  const error = new Error(message, cause === undefined ? undefined : { cause });
  error.code = code;
  return error;
}

if (process.platform !== SUPPORTED_PLATFORM || process.arch !== SUPPORTED_ARCH) {
  throw failure(
    'ERR_NORVANE_UNSUPPORTED_PLATFORM',
    `norvane supports only Windows on x64 (${SUPPORTED_PLATFORM}-${SUPPORTED_ARCH}); ` +
      `this is ${process.platform}-${process.arch}`,
  );
}

// A missing file and a file Windows will not load are told apart, and both name the file: a bare
// dlopen message ("The specified module could not be found.") names neither.
if (!fs.existsSync(BINARY_PATH)) {
  throw failure(
    'ERR_NORVANE_BINARY_MISSING',
    `norvane's binary is missing: ${BINARY_PATH} (reinstall the package)`,
  );
}
let binding;
try {
  binding = require(BINARY_PATH);
} catch (cause) {
  throw failure(
    'ERR_NORVANE_BINARY_UNLOADABLE',
    `norvane's binary ${BINARY_PATH} could not be loaded: ${cause && cause.message}`,
    cause,
  );
}

module.exports = binding;

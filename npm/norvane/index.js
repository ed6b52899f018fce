// The package entry: refuses a platform the binary is not built for, loads the binary, and
// exports its nine functions exactly as it defines them (same objects, same order).
'use strict';
const { BINARY_PATH, loadBinary } = require('./binary.js');

module.exports = loadBinary(BINARY_PATH);

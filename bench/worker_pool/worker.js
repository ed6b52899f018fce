// The former pool's worker (see promises.js here).
// A worker thread of the Promise API's pool: loads the binary on its own thread and answers one
// call at a time with its record, or with its error's message and code.
'use strict';
const { parentPort } = require('node:worker_threads');
const binding = require('../../npm/norvane/index.js');

parentPort.on('message', ({ name, args }) => {
  let reply;
  try {
    reply = { value: binding[name](...args) };
  } catch (error) {
    reply = { error: { message: String(error && error.message), code: error && error.code } };
  }
  parentPort.postMessage(reply);
});

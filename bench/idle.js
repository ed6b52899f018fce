// Idle processes for the bench: each lives until the bench ends (it waits on the bench's own
// process), and stop() ends them at once.
'use strict';
const { spawn } = require('node:child_process');
const { idlePath } = require('./paths');

// Starts `count` idle processes and resolves once the system has created all of them.
async function startIdle(count) {
  const started = [];
  for (let i = 0; i < count; ++i) {
    const child = spawn(idlePath, [String(process.pid)], { stdio: 'ignore', windowsHide: true });
    started.push(
      new Promise((resolve, reject) => {
        child.once('spawn', () => resolve(child));
        child.once('error', reject);
      }),
    );
  }
  return Promise.all(started);
}

function stopIdle(children) {
  for (const child of children) child.kill();
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { startIdle, stopIdle, pause };

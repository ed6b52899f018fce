// `norvane top` with the stand-in monitor (sample_sequence.js), as its own process: the terminal
// suite runs it in a tmux pane to see the screen of samples it knows. Arguments are top's.
'use strict';
const path = require('node:path');
const { main } = require(path.join(__dirname, '..', '..', '..', 'npm', 'norvane', 'cli.js'));
const standin = require('./sample_sequence.js');

const processors = Number(process.env.STANDIN_PROCESSORS || 4);
main(['top', ...process.argv.slice(2)], { createMonitor: () => standin.createMonitor({ processors }) }).then((code) => {
  process.exitCode = code;
});

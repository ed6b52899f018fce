// How often a process that exits while other threads read the network interfaces fails to end,
// under this Wine. Not part of npm test (the hang comes a few times in a hundred, so no run can
// tell its absence); run by hand:
//   scripts/wine-node.sh --own-prefix -- tests/wine/node/exit_hang.check.js [RUNS] [fixture|promises|both]
// fixture: exit_during_interface_reads.exe, a plain program with none of norvane's code (20
// threads reading the interface table and the adapter list, exit after 0.5 s); promises: a
// node.exe with 20 getCurrentNetwork calls of norvane/promises always in flight, process.exit()
// after 0.5 s. A run that has not ended after 20 s counts as hung and is killed.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ROOT, fixturesDir } = require('../support.js');

const runs = Number(process.argv[2] || 100);
const which = process.argv[3] || 'both';
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-exit-hang-'));
const script = path.join(dir, 'child.js');
fs.writeFileSync(
  script,
  `const promises = require(${JSON.stringify(path.join(ROOT, 'npm', 'norvane', 'promises.js'))});\n` +
    `const again = () => promises.getCurrentNetwork().then(again);\n` +
    `for (let i = 0; i < 20; i++) again();\n` +
    `setTimeout(() => process.exit(7), 500);\n`,
);
const programs = {
  fixture: [path.join(fixturesDir, 'node', 'exit_during_interface_reads.exe'), ['20']],
  promises: [process.execPath, [script]],
};
const counts = {};
try {
  for (const name of which === 'both' ? ['fixture', 'promises'] : [which]) counts[name] = { exited: 0, hung: 0, other: [] };
  for (let i = 0; i < runs; i++) {
    for (const [name, count] of Object.entries(counts)) {
      const [file, args] = programs[name];
      const r = spawnSync(file, args, { stdio: 'ignore', windowsHide: true, timeout: 20000 });
      if (r.status === 7) count.exited++;
      else if (r.error && r.error.code === 'ETIMEDOUT') count.hung++;
      else count.other.push(r.status ?? r.signal);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
for (const [name, { exited, hung, other }] of Object.entries(counts)) {
  console.log(`${name}: ${runs} runs, ${exited} exited with 7, ${hung} hung${other.length ? `, other: ${other.join(' ')}` : ''}`);
}

// Times every exported function, interleaved over several rounds, next to the in-process figures
// Node itself offers and the cost of spawning a child (what a PowerShell or wmic call costs at
// the least). Run with: npm run bench  (under Wine on Linux; `node bench/calls.js ADDON` on Windows)
'use strict';
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const addonPath =
  process.argv[2] || path.join(__dirname, '..', 'build', 'win64', 'norvane_node', 'norvane_node.node');
const norvane = require(addonPath);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 15);

const subjects = Object.keys(norvane).map((name) => [
  name,
  name === 'getProcessInfo' ? () => norvane.getProcessInfo(process.pid) : () => norvane[name](),
]);
subjects.push(['os.cpus()', () => os.cpus()]);
subjects.push(['os.networkInterfaces()', () => os.networkInterfaces()]);
subjects.push([
  'spawn node -e 0',
  () => spawnSync(process.execPath, ['-e', '0'], { stdio: 'ignore', windowsHide: true }),
]);

const samples = new Map(subjects.map(([name]) => [name, []]));
for (let round = 0; round < ROUNDS; ++round) {
  for (const [name, fn] of subjects) {
    // The spawn costs hundreds of ms: a few rounds are enough to show its size.
    if (name.startsWith('spawn') && round >= 3) continue;
    const t0 = process.hrtime.bigint();
    fn();
    samples.get(name).push(Number(process.hrtime.bigint() - t0) / 1e3);
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
console.log(`median of ${ROUNDS} interleaved rounds, microseconds`);
for (const [name, xs] of samples) {
  console.log(`${name.padEnd(26)} ${median(xs).toFixed(0).padStart(10)}   (min ${Math.min(...xs).toFixed(0)})`);
}

// This package against another build of it, in one node.exe, their rounds interleaved: a full
// monitor sample of each, a sample of the processors alone (where the other build has no parts,
// its full sample is what a program wanting the load paid), one getCpuInfo(), and a scrape of each
// exporter's registry with every default collector (registry.metrics(): the reading and the
// exposition, no HTTP; `npm run bench:prometheus` scrapes over HTTP).
//
//   bash scripts/wine-node.sh --own-prefix -- bench/against.js OTHER/npm/norvane [--rounds 40] [--out FILE]
//
// OTHER is a checkout of another commit with its binaries staged (scripts/package.sh stage).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const report = require('./report');

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: { rounds: { type: 'string', default: '40' }, out: { type: 'string' } },
});
if (positionals.length !== 1) {
  process.stderr.write('usage: bench/against.js OTHER_PACKAGE_DIR [--rounds N] [--out FILE]\n');
  process.exit(2);
}
const ROUNDS = Number(values.rounds);
const NEW_DIR = path.join(__dirname, '..', 'npm', 'norvane');
const OLD_DIR = path.resolve(positionals[0]);
const { Registry } = require('prom-client');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function build(dir) {
  const monitor = require(path.join(dir, 'monitor.js'));
  const { registerMetrics } = require(path.join(dir, 'prometheus.js'));
  const promises = require(path.join(dir, 'promises.js'));
  const registry = new Registry();
  registerMetrics(registry, { api: promises });
  return { monitor, registry, full: monitor.createMonitor(), promises };
}

async function main() {
  const old = build(OLD_DIR);
  const now = build(NEW_DIR);
  const cpuOnly = now.monitor.createMonitor({ parts: ['cpu'] });
  const norvane = require(path.join(NEW_DIR, 'index.js'));
  // The first scrape of each reads the host and CPU records once and waits out getCpuInfo's window.
  await old.registry.metrics();
  await now.registry.metrics();
  for (const m of [old.full, now.full, cpuOnly]) m.sampleSync();
  const t = { oldSample: [], newSample: [], cpuOnly: [], cpuInfo: [], oldScrape: [], newScrape: [] };
  for (let round = 0; round < ROUNDS; round++) {
    // Which build goes first alternates, so that neither always finds the wineserver awake.
    const pairs = [
      ['oldSample', () => old.full.sampleSync()],
      ['newSample', () => now.full.sampleSync()],
    ];
    if (round % 2) pairs.reverse();
    for (const [key, fn] of pairs) {
      const t0 = process.hrtime.bigint();
      fn();
      t[key].push(ms(t0));
    }
    let t0 = process.hrtime.bigint();
    cpuOnly.sampleSync();
    t.cpuOnly.push(ms(t0));
    const scrapes = [
      ['oldScrape', old.registry],
      ['newScrape', now.registry],
    ];
    if (round % 2) scrapes.reverse();
    for (const [key, registry] of scrapes) {
      // A scrape comes after the process idled a while, as Prometheus's do.
      await sleep(100);
      t0 = process.hrtime.bigint();
      await registry.metrics();
      t[key].push(ms(t0));
    }
    if (round % 4 === 0) {
      t0 = process.hrtime.bigint();
      norvane.getCpuInfo();
      t.cpuInfo.push(ms(t0));
    }
  }
  const m = (key) => report.median(t[key]);
  const p99 = (key) => report.quantile(t[key], 0.99);
  const ratio = (a, b) => report.median(report.pairedRatios(t[a], t[b]));
  const lines = [
    `${ROUNDS} interleaved rounds in one node.exe ${process.version}; other build: ${OLD_DIR}`,
    `full sample (sampleSync)          other ${m('oldSample').toFixed(2)} ms   this ${m('newSample').toFixed(2)} ms   this / other ${ratio('newSample', 'oldSample').toFixed(2)}`,
    `sample of parts ['cpu']           ${m('cpuOnly').toFixed(3)} ms; one getCpuInfo() ${m('cpuInfo').toFixed(1)} ms = ${(m('cpuInfo') / m('cpuOnly')).toFixed(0)} x (the other build's full sample: ${(m('cpuInfo') / m('oldSample')).toFixed(0)} x)`,
    `registry.metrics(), default       other p50 ${m('oldScrape').toFixed(2)} ms p99 ${p99('oldScrape').toFixed(2)} ms   this p50 ${m('newScrape').toFixed(2)} ms p99 ${p99('newScrape').toFixed(2)} ms   this / other ${ratio('newScrape', 'oldScrape').toFixed(2)}`,
  ];
  const text = `${lines.join('\n')}\n`;
  if (values.out) fs.writeFileSync(values.out, text);
  else process.stdout.write(text);
  for (const x of [old, now]) x.full.close();
  cpuOnly.close();
  process.exit(0);
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});

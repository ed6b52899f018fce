// Compares two runs of the bench (its --json output) function by function, the monitor's calls
// after them: the ratio to the floor in each, and how it changed. Ratios are compared, not times:
// each run measures its calls and their floors in the same rounds, so a ratio holds across
// machines and runs.
//
//   node bench/compare.js before.json after.json
//   node bench/compare.js --markdown run.json      (the README's table from one run)
'use strict';
const fs = require('node:fs');

// npm prints its own banner before the script's output unless run with --silent; the JSON object
// starts at the first line that opens one.
function readRun(file) {
  const text = fs.readFileSync(file, 'utf8');
  const start = text.search(/^\{/m);
  if (start < 0) throw new Error(`${file}: no bench JSON in it`);
  return JSON.parse(text.slice(start));
}

// The functions' rows, then the monitor's (sample(), sampleSync(), getProcesses() to their floor).
const ratioRows = (run) => [...run.functions, ...(run.monitor ? run.monitor.subjects : [])];

function compare(before, after) {
  const rows = [];
  const byName = new Map(ratioRows(before).map((f) => [f.name, f]));
  for (const f of ratioRows(after)) {
    const b = byName.get(f.name);
    rows.push({
      name: f.name,
      before: b ? b.ratio : NaN,
      after: f.ratio,
      change: b ? f.ratio / b.ratio - 1 : NaN,
      goal: f.goal,
    });
  }
  return rows;
}

function render(rows) {
  const fmt = (x, d) => (Number.isFinite(x) ? x.toFixed(d) : '-');
  const header = ['function', 'before', 'after', 'change', 'goal', ''];
  const lines = rows.map((r) => [
    r.name,
    fmt(r.before, 2),
    fmt(r.after, 2),
    Number.isFinite(r.change) ? `${r.change >= 0 ? '+' : ''}${(r.change * 100).toFixed(0)}%` : '-',
    `≤${r.goal}`,
    r.after <= r.goal ? 'ok' : 'ABOVE',
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const line = (l) =>
    l.map((v, i) => (i === 0 || i === 5 ? v.padEnd(widths[i]) : v.padStart(widths[i]))).join('  ');
  return [line(header), ...lines.map(line)].map((l) => l.trimEnd()).join('\n');
}

if (require.main === module) {
  if (process.argv[2] === '--markdown' && process.argv[3]) {
    console.log(require('./report').renderMarkdown(readRun(process.argv[3])));
    process.exit(0);
  }
  const [a, b] = process.argv.slice(2);
  if (!a || !b) {
    console.error('usage: node bench/compare.js BEFORE.json AFTER.json');
    process.exit(2);
  }
  console.log('ratio to the floor, per function (lower is better)');
  console.log(render(compare(readRun(a), readRun(b))));
}

module.exports = { readRun, compare, render };

// Figures and tables of the bench: medians, spreads and ratios of interleaved samples, and the
// text tables printed for people. The same result object is what --json prints.
'use strict';

// Goals: a plain call within 1.25 times its floor; a windowed call's own time (the call less its
// window) within 1.1 times the floor of its samples; no call slower than its Node os peer.
const GOAL_PLAIN = 1.25;
const GOAL_WINDOWED = 1.1;
const GOAL_PEER = 1;

function quantile(xs, q) {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return s[lo] + (s[hi] - s[lo]) * (at - lo);
}

const median = (xs) => quantile(xs, 0.5);

// Half the interquartile range as a share of the median: how far a typical sample strays.
function spread(xs) {
  const m = median(xs);
  return m === 0 ? NaN : (quantile(xs, 0.75) - quantile(xs, 0.25)) / 2 / Math.abs(m);
}

// Per-round ratios of two sample lists taken in the same rounds (a[i] and b[i] side by side), so
// that a slow round slows both and cancels out.
function pairedRatios(a, b) {
  const n = Math.min(a.length, b.length);
  const out = [];
  for (let i = 0; i < n; ++i) out.push(a[i] / b[i]);
  return out;
}

// Least-squares slope of y over x.
function slope(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((s, x) => s + x, 0) / n;
  const my = ys.reduce((s, y) => s + y, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; ++i) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den === 0 ? NaN : num / den;
}

function fixed(x, digits) {
  return Number.isFinite(x) ? x.toFixed(digits) : '-';
}

function percent(x) {
  return Number.isFinite(x) ? `±${(x * 100).toFixed(0)}%` : '-';
}

// Columns: [header, align ('l' or 'r'), cell(row)].
function table(columns, rows) {
  const cells = rows.map((row) => columns.map(([, , cell]) => String(cell(row))));
  const widths = columns.map(([header], i) =>
    Math.max(header.length, ...cells.map((r) => r[i].length)),
  );
  const line = (values) =>
    values
      .map((v, i) => (columns[i][1] === 'l' ? v.padEnd(widths[i]) : v.padStart(widths[i])))
      .join('  ')
      .trimEnd();
  return [line(columns.map(([h]) => h)), ...cells.map(line)].join('\n');
}

function renderFunctions(result) {
  return table(
    [
      ['function', 'l', (r) => r.name],
      ['call µs', 'r', (r) => fixed(r.callUs, 0)],
      ['window µs', 'r', (r) => (r.windowUs ? fixed(r.windowUs, 0) : '')],
      ['own µs', 'r', (r) => fixed(r.ownUs, 0)],
      ['floor µs', 'r', (r) => fixed(r.floorUs, 0)],
      ['ratio', 'r', (r) => fixed(r.ratio, 2)],
      ['spread', 'r', (r) => percent(r.spread)],
      ['goal', 'r', (r) => `≤${r.goal}`],
      ['', 'l', (r) => (r.ratio <= r.goal ? 'ok' : 'ABOVE')],
      ['÷ spawn node', 'r', (r) => fixed(r.perSpawnNode, 4)],
      ['woken floor µs', 'r', (r) => (r.windowUs ? fixed(r.wokenFloorUs, 0) : '')],
      ['÷ woken', 'r', (r) => (r.windowUs ? fixed(r.wokenRatio, 2) : '')],
    ],
    result.functions,
  );
}

function renderPeers(result) {
  return table(
    [
      ['peer', 'l', (r) => r.peer],
      ['peer µs', 'r', (r) => fixed(r.peerUs, 0)],
      ['norvane', 'l', (r) => r.name + (r.windowed ? ' (own)' : '')],
      ['norvane µs', 'r', (r) => fixed(r.ownUs, 0)],
      ['ratio', 'r', (r) => fixed(r.ratio, 2)],
      ['spread', 'r', (r) => percent(r.spread)],
      ['', 'l', (r) => (r.goal === undefined ? '' : r.ratio <= r.goal ? 'ok' : 'SLOWER')],
    ],
    result.peers,
  );
}

function renderScale(result) {
  const { levels, functions } = result.scale;
  return table(
    [
      ['function', 'l', (r) => r.name + (r.kind === 'floor' ? ' floor' : '')],
      ...levels.map((level, i) => [`+${level} µs`, 'r', (r) => fixed(r.us[i], 0)]),
      ['µs per process', 'r', (r) => fixed(r.perProcessUs, 1)],
      ...levels.slice(1).map((level, i) => [
        `${levels[i]}→${level}`,
        'r',
        (r) => fixed(r.stepPerProcessUs[i], 1),
      ]),
    ],
    functions,
  );
}

function render(result) {
  const m = result.meta;
  const parts = [
    `norvane bench: ${m.rounds} interleaved rounds in one node.exe ${m.node}` +
      (m.cpu !== undefined ? `, pinned to CPU ${m.cpu}` : '') +
      `; ${m.logicalCpus} logical CPUs, ${m.volumes} volume mounts, ${m.interfaces} interfaces`,
    'ratio = median over the rounds of call ÷ floor (windowed: (call − window) ÷ floor of the samples)',
    'woken floor = the floor with the window waited out between its samples, less the window',
    '',
    renderFunctions(result),
    '',
    `peers (same rounds; ratio = norvane ÷ peer; spawns over ${m.spawnRounds} rounds)`,
    renderPeers(result),
  ];
  if (result.scale) {
    parts.push(
      '',
      `scale: extra idle processes, ${result.scale.rounds} rounds per level (medians; µs per process = least-squares slope)`,
      renderScale(result),
    );
  }
  return parts.join('\n');
}

// The one table of ratios the README shows: per function its ratio to the floor and the goal,
// for a windowed one also to the floor that waits out its window, and to its os peer if it has one.
function renderMarkdown(result) {
  const peers = new Map(result.peers.filter((p) => p.goal !== undefined).map((p) => [p.name, p]));
  const lines = [
    '| function | ÷ floor | goal | ÷ floor with its window | ÷ Node `os` peer |',
    '|---|---:|---:|---:|---|',
  ];
  for (const f of result.functions) {
    const peer = peers.get(f.name);
    lines.push(
      `| \`${f.name}\` | ${fixed(f.ratio, 2)} | ≤ ${f.goal} | ` +
        `${f.windowUs ? fixed(f.wokenRatio, 2) : ''} | ` +
        `${peer ? `${fixed(peer.ratio, 2)} (\`${peer.peer}\`)` : ''} |`,
    );
  }
  return lines.join('\n');
}

module.exports = {
  renderMarkdown,
  GOAL_PLAIN,
  GOAL_WINDOWED,
  GOAL_PEER,
  quantile,
  median,
  spread,
  pairedRatios,
  slope,
  render,
};

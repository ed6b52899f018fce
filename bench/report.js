// Figures and tables of the bench: medians, spreads and ratios of interleaved samples, and the
// text tables printed for people. The same result object is what --json prints.
'use strict';

// Goals: a plain call within 1.25 times its floor; a windowed call's own time (the call less its
// window) within 1.1 times the floor of its samples; no call slower than its Node os peer.
const GOAL_PLAIN = 1.25;
const GOAL_WINDOWED = 1.1;
const GOAL_PEER = 1;
// The monitor: a sample at least 50 times quicker than one getCpuInfo() (which waits out its
// window); the process list at least 100 times quicker than spawning wmic for it; a watch loop
// of one sample a second within 1 % of one logical processor.
const GOAL_CPU_INFO = 50;
// A sample of the processors alone at least 500 times quicker than one getCpuInfo(), and a full
// sample within 1.1 times its platform calls made one after another.
const GOAL_CPU_ONLY = 500;
const GOAL_SAMPLE = 1.1;
const GOAL_WMIC = 100;
const GOAL_WATCH_PERCENT = 1;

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
      ['µs per listed', 'r', (r) => fixed(r.perListedProcessUs, 1)],
      ...levels.slice(1).map((level, i) => [
        `${levels[i]}→${level}`,
        'r',
        (r) => fixed(r.stepPerProcessUs[i], 1),
      ]),
    ],
    functions,
  );
}

function renderMonitor(monitor) {
  const rows = table(
    [
      ['call', 'l', (r) => r.name],
      ['µs', 'r', (r) => fixed(r.us, 0)],
      ['floor µs', 'r', (r) => fixed(r.floorUs, 0)],
      ['ratio', 'r', (r) => fixed(r.ratio, 2)],
      ['spread', 'r', (r) => percent(r.spread)],
      ['goal', 'r', (r) => `≤${r.goal}`],
      ['', 'l', (r) => (r.ratio <= r.goal ? 'ok' : 'ABOVE')],
    ],
    monitor.subjects,
  );
  const against = (c) =>
    `one getCpuInfo() ${fixed(c.us, 0)} µs = ${fixed(c.ratio, 1)} × ${c.name} ` +
    `(${fixed(c.sampleUs, 0)} µs; spread ${percent(c.spread)}; goal ≥${c.goal}: ` +
    `${c.ratio >= c.goal ? 'ok' : 'BELOW'})`;
  return [
    rows,
    against(monitor.cpuInfo),
    ...(monitor.cpuOnly ? [against(monitor.cpuOnly)] : []),
    `the sample's floor by part, µs: ${monitor.floorParts.map((p) => `${p.name} ${fixed(p.us, 0)}`).join(', ')}`,
  ].join('\n');
}

// Every started child listed once under the bench, and nothing else under it.
function isRightList(c) {
  return c.listed === c.started && c.others === 0 && c.duplicates === 0;
}

function renderProcessPeers(scale) {
  const { levels, atLevels, wmicPeer, wmicGoal } = scale.processPeers;
  const rows = table(
    [
      ['extra', 'r', (r) => `+${r.level}`],
      ['processes', 'r', (r) => r.processes],
      ['getProcesses µs', 'r', (r) => fixed(r.getProcessesUs, 0)],
      ['wmic µs', 'r', (r) => fixed(r.wmicUs, 0)],
      ['wmic rows', 'r', (r) => (r.wmicRows === undefined ? '-' : r.wmicRows)],
      ['wmic ÷', 'r', (r) => fixed(r.wmicRatio, 1)],
      ['goal', 'r', () => `≥${wmicGoal}`],
      ['', 'l', (r) => (r.wmicRatio >= wmicGoal ? 'ok' : 'BELOW')],
      ['getProcessInfo calls', 'r', (r) => r.processInfo.calls],
      ['total µs', 'r', (r) => fixed(r.processInfo.totalUs, 0)],
      ['own µs/call', 'r', (r) => fixed(r.processInfo.ownPerCallUs, 0)],
      ['÷', 'r', (r) => fixed(r.processInfo.ratio, 1)],
    ],
    atLevels.map((r, i) => ({ ...r, level: levels[i] })),
  );
  const children = table(
    [
      ['extra', 'r', (r) => `+${r.level}`],
      ['processes', 'r', (r) => r.children.processes],
      ['children started', 'r', (r) => r.children.started],
      ['listed under the bench', 'r', (r) => r.children.listed],
      ['others under it', 'r', (r) => r.children.others],
      ['pids listed twice', 'r', (r) => r.children.duplicates],
      ['', 'l', (r) => (isRightList(r.children) ? 'ok' : 'WRONG')],
    ],
    atLevels.filter((r) => r.children).map((r, i) => ({ ...r, level: levels[i] })),
  );
  return [
    `wmic = ${wmicPeer}; ÷ = peer ÷ getProcesses() in the same rounds`,
    rows,
    '',
    "one monitor.sample() at each level: the bench's idle children, each with the bench as parent",
    children,
  ].join('\n');
}

function renderWatch(w) {
  const line = (who, f) =>
    f === undefined
      ? `${who}: not measured`
      : `${who} ${fixed(f.loopPercent, 3)} % of one logical processor, idle ${fixed(f.idlePercent, 3)} %: ` +
        `the loop ${fixed(f.netPercent, 3)} %`;
  return [
    `watch({ interval: ${w.intervalMs} }) for ${fixed(w.seconds, 1)} s, ${w.samples} samples ` +
      `(goal ≤${w.goalPercent} % of one logical processor: ` +
      `${w.process && w.process.netPercent <= w.goalPercent ? 'ok' : 'ABOVE'})`,
    line('  node.exe', w.process),
    line('  wineserver', w.wineserver),
  ].join('\n');
}

function render(result) {
  const m = result.meta;
  const parts = [
    (result.functions ? `norvane bench: ${m.rounds} interleaved rounds` : 'norvane bench: scale levels only') +
      ` in one node.exe ${m.node}` +
      (m.cpu !== undefined ? `, pinned to CPU ${m.cpu}` : '') +
      `; ${m.logicalCpus} logical CPUs, ${m.volumes} volume mounts, ${m.interfaces} interfaces`,
  ];
  if (result.functions) {
    parts.push(
      'ratio = median over the rounds of call ÷ floor (windowed: (call − window) ÷ floor of the samples)',
      'woken floor = the floor with the window waited out between its samples, less the window',
      '',
      renderFunctions(result),
      '',
      `peers (same rounds; ratio = norvane ÷ peer; spawns over ${m.spawnRounds} rounds)`,
      renderPeers(result),
    );
  }
  if (result.monitor) {
    parts.push(
      '',
      `monitor: ${result.monitor.rounds} interleaved rounds (ratio = call ÷ floor of its platform calls)`,
      renderMonitor(result.monitor),
    );
  }
  if (result.scale) {
    parts.push(
      '',
      `scale: extra idle processes, ${result.scale.rounds} rounds per level (medians; µs per process = least-squares slope)`,
      ...(result.scale.processes
        ? [`processes listed at each level: ${result.scale.processes.join(', ')} (µs per listed = the slope over these)`]
        : []),
      renderScale(result),
    );
    if (result.scale.processPeers) {
      parts.push('', 'the process list and its peers at each level', renderProcessPeers(result.scale));
    }
  }
  if (result.monitor && result.monitor.watch) parts.push('', renderWatch(result.monitor.watch));
  return parts.join('\n');
}

// The one table of ratios the README shows: per function its ratio to the floor and the goal,
// for a windowed one also to the floor that waits out its window, and to its os peer if it has one.
function renderMarkdown(result) {
  if (!result.functions) {
    // A scale-only run: the monitor's rows at many processes alone.
    return ['| monitor | figure | goal |', '|---|---:|---:|', ...scaleMarkdown(result.scale)].join('\n');
  }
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
  if (result.monitor) lines.push('', ...monitorMarkdown(result));
  return lines.join('\n');
}

// The monitor's table: each goal beside its figure from the same run.
function monitorMarkdown(result) {
  const m = result.monitor;
  const lines = ['| monitor | figure | goal |', '|---|---:|---:|'];
  for (const s of m.subjects) {
    lines.push(`| \`${s.name}\` ÷ floor | ${fixed(s.ratio, 2)} | ≤ ${s.goal} |`);
  }
  for (const c of [m.cpuInfo, m.cpuOnly].filter(Boolean)) {
    lines.push(`| one \`getCpuInfo()\` ÷ \`${c.name}\` | ${fixed(c.ratio, 1)} | ≥ ${c.goal} |`);
  }
  lines.push(...scaleMarkdown(result.scale));
  const w = m.watch;
  if (w && w.process) {
    const server = w.wineserver ? ` (wineserver ${fixed(w.wineserver.netPercent, 2)} %)` : '';
    lines.push(
      `| \`watch({ interval: ${w.intervalMs} })\`, % of one logical processor${server} | ` +
        `${fixed(w.process.netPercent, 2)} | ≤ ${w.goalPercent} |`,
    );
  }
  return lines;
}

// The rows of the scale levels: the peers of the process list and the cost per listed process.
function scaleMarkdown(scale) {
  const lines = [];
  if (!scale || !scale.processPeers) return lines;
  const { atLevels, wmicGoal } = scale.processPeers;
  const perLevel = (f) => atLevels.map(f).join(' / ');
  const at = `${atLevels.map((r) => r.processes).join(' / ')} processes`;
  lines.push(
    `| spawn \`wmic process get ...\` ÷ \`getProcesses()\` (${at}) | ` +
      `${perLevel((r) => fixed(r.wmicRatio, 0))} | ≥ ${wmicGoal} |`,
    `| one \`getProcessInfo\` per process ÷ \`getProcesses()\` (${at}) | ` +
      `${perLevel((r) => fixed(r.processInfo.ratio, 0))} | |`,
  );
  for (const f of scale.functions) {
    if (f.kind !== 'call' || !['monitor.sample()', 'getProcesses()'].includes(f.name)) continue;
    const p = scale.processes;
    const steps = p
      .slice(1)
      .map((n, j) => fixed((f.us[j + 1] - f.us[j]) / (n - p[j]), 0))
      .join(', ');
    lines.push(
      `| \`${f.name}\` µs per listed process (${p.join(' / ')} processes; steps ${steps}) | ` +
        `${fixed(f.perListedProcessUs, 0)} | linear |`,
    );
  }
  const checked = atLevels.filter((r) => r.children);
  if (checked.length > 0) {
    lines.push(
      `| \`monitor.sample()\` lists each idle child once under the bench (${perLevel((r) => r.children?.started ?? '-')} children) | ` +
        `${checked.every((r) => isRightList(r.children)) ? 'all' : 'NOT ALL'} | all |`,
    );
  }
  return lines;
}

module.exports = {
  renderMarkdown,
  GOAL_PLAIN,
  GOAL_WINDOWED,
  GOAL_PEER,
  GOAL_CPU_INFO,
  GOAL_CPU_ONLY,
  GOAL_SAMPLE,
  GOAL_WMIC,
  GOAL_WATCH_PERCENT,
  quantile,
  median,
  spread,
  pairedRatios,
  slope,
  render,
};

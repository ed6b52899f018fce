// The report a person reads: the records of one collection pass turned into aligned lines,
// sizes in binary units and percentages also drawn as bars, for the groups asked for, in the
// report's own order, written as format.js writes figures for people.
'use strict';
const { humanBytes, humanDuration, isoSeconds, percentText, levelColour } = require('./format.js');
const { bytesFromKiB, bytesFromMB, bytesFromGiB, hertzFromGHz } = require('./units.js');

const BAR_WIDTH = 20;

function bar(style, percent) {
  const filled = Math.max(0, Math.min(BAR_WIDTH, Math.round((percent / 100) * BAR_WIDTH)));
  const drawn = style(levelColour(percent), '#'.repeat(filled)) + '.'.repeat(BAR_WIDTH - filled);
  return `[${drawn}] ${percentText(percent).padStart(7)}`;
}

// Each group gives rows of [label, text]; an empty label continues the row above.
const SECTIONS = {
  host: {
    title: 'Host',
    rows: (r) => {
      const h = r.getHostInfo;
      return [
        ['name', h.hostName],
        ['system', `${h.osName} ${h.osVersion} · ${h.osType} · ${h.arch}`],
        ['booted', isoSeconds(h.bootTime)],
        ['uptime', `${humanDuration(h.uptime)} (${h.uptime} s)`],
      ];
    },
  },
  cpu: {
    title: 'CPU',
    rows: (r, style, span) => {
      const c = r.getCpuInfo;
      return [
        ['model', c.modelName],
        ['cores', `${c.physicalCores} physical · ${c.logicalCores} logical`],
        ['clock', c.frequency > 0 ? `${hertzFromGHz(c.frequency) / 1e9} GHz` : 'unknown'],
        ['load', `${bar(style, c.usage)} over ${span || '200 ms'}`],
      ];
    },
  },
  memory: {
    title: 'Memory',
    rows: (r, style) => {
      const m = r.getMemoryInfo;
      const rows = [
        ['used', `${humanBytes(bytesFromMB(m.used))} of ${humanBytes(bytesFromMB(m.total))} · ${humanBytes(bytesFromMB(m.free))} free`],
        ['usage', bar(style, m.usage)],
      ];
      if (m.swapTotal === undefined) {
        rows.push(['swap', 'none']);
      } else {
        rows.push(
          ['swap', `${humanBytes(bytesFromMB(m.swapUsed))} of ${humanBytes(bytesFromMB(m.swapTotal))} · ${humanBytes(bytesFromMB(m.swapFree))} free`],
          ['swap usage', bar(style, m.swapUsage)],
        );
      }
      return rows;
    },
  },
  disk: {
    title: 'Disks',
    rows: (r, style, span) => {
      const d = r.getDiskInfo;
      const space = (used, total, free) =>
        `${humanBytes(bytesFromGiB(used))} of ${humanBytes(bytesFromGiB(total))} · ${humanBytes(bytesFromGiB(free))} free`;
      const rows = d.disks.map((v) => [
        v.mount,
        `${bar(style, v.usage)}  ${space(v.usedSpace, v.totalSpace, v.freeSpace)}${v.name ? ` · "${v.name}"` : ''}`,
      ]);
      if (rows.length === 0) rows.push(['volumes', 'none found']);
      rows.push(
        ['all', `${bar(style, d.totalUsage)}  ${space(d.totalUsedSpace, d.totalSpace, d.totalFreeSpace)}`],
        ['transfer', `${humanBytes(bytesFromKiB(d.readSpeed))} read · ${humanBytes(bytesFromKiB(d.writeSpeed))} written ${span ? `in ${span}` : 'between two immediate samples'}`],
      );
      return rows;
    },
  },
  network: {
    title: 'Network',
    rows: (r, style, span = '100 ms') => {
      // `upload` is what the interface received and `download` what it sent.
      const traffic = (n) => `${humanBytes(bytesFromKiB(n.upload))} received · ${humanBytes(bytesFromKiB(n.download))} sent`;
      const current = r.getCurrentNetwork;
      const rows = [
        ['in use', current.name === 'unknown' ? `none carried traffic in ${span}` : `${current.name} · ${traffic(current)} in ${span}`],
      ];
      for (const n of r.getNetworkInfo) {
        const addresses = n.ipInfo.map((ip) => `${ip.ipAddress}/${ip.netmask}`).join(', ') || 'no address';
        rows.push([n.name, `${addresses} · MAC ${n.macAddr}`], ['', `${traffic(n)} since the counters started`]);
      }
      if (r.getNetworkInfo.length === 0) rows.push(['interfaces', 'none connected']);
      return rows;
    },
  },
  gpu: {
    title: 'GPU',
    rows: (r, style) => {
      const g = r.getGpuInfo;
      if (g === null) return [['adapter', 'none found']];
      return [
        ['model', g.model],
        ['memory', `${humanBytes(bytesFromMB(g.memoryUsed))} of ${humanBytes(bytesFromMB(g.memoryTotal))} · ${humanBytes(bytesFromMB(g.memoryFree))} free`],
        ['usage', bar(style, g.usage)],
      ];
    },
  },
  process: {
    title: 'Process',
    rows: (r, style, span = '200 ms') => {
      const rows = [];
      const describe = (label, p) => {
        // The functions give a process that does not exist neither figure; under --watch a
        // process new since the previous refresh has its memory but no CPU share yet.
        if (p.cpuUsage === undefined && p.memoryUsage === undefined) {
          rows.push([label, `pid ${p.pid} · no such process`]);
          return;
        }
        const share = p.memoryUsage === undefined ? '' : ` · ${percentText(p.memoryUsage)} of physical memory`;
        rows.push(
          [label, `${p.name} · pid ${p.pid} · started ${isoSeconds(new Date(p.startTime * 1000))} · running ${humanDuration(p.runTime)}`],
          ['', p.cpuUsage === undefined ? 'CPU not measured yet: new since the previous refresh' : `CPU ${bar(style, p.cpuUsage)} of one logical processor over ${span}`],
          ['', `memory ${humanBytes(bytesFromMB(p.usedMemory))}${share}`],
        );
      };
      describe('this process', r.getCurrentProcessInfo);
      describe('by id', r.getProcessInfo);
      return rows;
    },
  },
};

// `span`, when given, is the time the measured figures cover ("2.01 s", under --watch); without
// it they are the functions' own windows.
function renderReport(records, groups, style, heading, span) {
  const sections = groups.map((g) => ({ title: SECTIONS[g].title, rows: SECTIONS[g].rows(records, style, span) }));
  const width = Math.max(12, ...sections.flatMap((s) => s.rows.map(([label]) => label.length + 2)));
  const lines = [style('bold', heading)];
  for (const section of sections) {
    lines.push('', style('cyan', section.title));
    for (const [label, text] of section.rows) {
      lines.push(`  ${style('dim', label.padEnd(width))}${text}`);
    }
  }
  return lines;
}

module.exports = { renderReport };

// The norvane command: the report a person reads, the JSON a script reads, the watch mode, and
// how it refuses a bad command line. Figures are compared with the synchronous entry's records.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { EXPORT_ORDER: NAMES } = require('../support.js');
const { CLI, PACKAGE_DIR, RECORDS, runCommand, runChild, standInApi } = require('./cli_support.js');
const sequence = require('./sample_sequence.js');

const norvane = require(path.join(PACKAGE_DIR, 'index.js'));
const { version } = require(path.join(PACKAGE_DIR, 'package.json'));

const BAR = /\[[#.]{20}\] +\d+(\.\d)? %/;
// A size as the report writes it, in whichever binary unit fits.
const SIZE = '\\d+(\\.\\d+)? (B|KiB|MiB|GiB|TiB|PiB)';
// Any SGR sequence (colour, bold, dim); the cursor sequences of --watch are not among them.
const SGR = /\u001b\[\d+m/;

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function section(report, title) {
  const m = new RegExp(`^${title}\\n((?:  .*\\n?)+)`, 'm').exec(report);
  assert.ok(m, `no ${title} section in:\n${report}`);
  return m[1];
}

test('the report has every group, each figure with its unit, percentages drawn as bars', async () => {
  const { humanBytes } = require(path.join(PACKAGE_DIR, 'format.js'));
  // Space in use moves while other programs write (a build beside this suite), and a volume's whole
  // GiB can tick over between the command's reading and this one: its line must match the volumes
  // as read just before or just after the command.
  const disksBefore = norvane.getDiskInfo();
  const { code, stdout, stderr } = await runCommand([]);
  assert.strictEqual(code, 0, stderr);
  assert.strictEqual(stderr, '');
  assert.doesNotMatch(stdout, SGR, 'no colour when stdout is not a terminal');
  const host = norvane.getHostInfo();
  const cpu = norvane.getCpuInfo();
  const memory = norvane.getMemoryInfo();
  const disks = norvane.getDiskInfo();
  const gpu = norvane.getGpuInfo();

  const h = section(stdout, 'Host');
  assert.match(h, new RegExp(`name +${escape(host.hostName)}\\n`));
  assert.match(h, /booted +\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC/);
  assert.match(h, /uptime +.*\(\d+ s\)/);

  const c = section(stdout, 'CPU');
  assert.match(c, new RegExp(`cores +${cpu.physicalCores} physical · ${cpu.logicalCores} logical`));
  // The clock is read in whole MHz: the report shows that figure, not the single-precision noise.
  // Each call reads the clock afresh, and on a host whose processor changes its clock the
  // command's reading differs from this one, so only its form is compared here; the conversion
  // of a fixed figure is checked with the fixed records.
  assert.match(c, cpu.frequency > 0 ? /clock +\d+(\.\d{1,3})? GHz\n/ : /clock +unknown\n/);
  assert.match(c, new RegExp(`load +${BAR.source} over 200 ms`));

  const m = section(stdout, 'Memory');
  assert.match(m, new RegExp(`used +${SIZE} of ${SIZE} · ${SIZE} free`));
  assert.match(m, new RegExp(`usage +${BAR.source}`));
  // Wine reports the Linux host's swap: none on a host without it.
  if (memory.swapTotal === undefined) assert.match(m, /swap +none\n/);
  else assert.match(m, new RegExp(`swap +${SIZE} of ${SIZE} · ${SIZE} free\\n +swap usage +${BAR.source}`));

  const d = section(stdout, 'Disks');
  assert.ok(disks.disks.length > 0);
  const spaceText = (v) => {
    const [used, total, free] = [v.usedSpace, v.totalSpace, v.freeSpace].map((gib) => escape(humanBytes(gib * 2 ** 30)));
    return `${used} of ${total} · ${free} free`;
  };
  for (const v of disks.disks) {
    const earlier = disksBefore.disks.find((b) => b.mount === v.mount) || v;
    assert.match(d, new RegExp(`${escape(v.mount)} +${BAR.source}  (?:${spaceText(earlier)}|${spaceText(v)})`));
  }
  assert.match(d, new RegExp(`all +${BAR.source}  ${SIZE} of ${humanBytes(disks.totalSpace * 2 ** 30)}`));
  assert.match(d, new RegExp(`transfer +${SIZE} read · ${SIZE} written between two immediate samples`));

  // The interface in use follows the traffic of the moment; the interfaces themselves do not.
  const n = section(stdout, 'Network');
  assert.match(n, new RegExp(`in use +(none carried traffic|\\S.* · ${SIZE} received · ${SIZE} sent) in 100 ms\\n`));
  const interfaces = norvane.getNetworkInfo();
  if (interfaces.length === 0) assert.match(n, /interfaces +none connected\n/);
  for (const i of interfaces) assert.match(n, new RegExp(`${escape(i.name)} +.* · MAC ${escape(i.macAddr)}\\n`));

  const g = section(stdout, 'GPU');
  assert.ok(gpu !== null, 'Wine has one video controller');
  assert.match(g, new RegExp(`model +${escape(gpu.model)}`));
  assert.match(g, new RegExp(`memory +${SIZE} of ${SIZE} · ${SIZE} free`));
  assert.match(g, new RegExp(`usage +${BAR.source}`));

  const p = section(stdout, 'Process');
  for (const label of ['this process', 'by id']) {
    assert.match(p, new RegExp(`${label} +node.exe · pid ${process.pid} · started .* UTC · running .*s\\n`));
  }
  assert.match(p, new RegExp(`CPU ${BAR.source} of one logical processor over 200 ms`));
  assert.match(p, new RegExp(`memory ${SIZE} · [\\d.]+ % of physical memory`));

  // Labels form one column.
  const columns = new Set(
    stdout
      .split('\n')
      .filter((l) => /^  \S/.test(l))
      .map((l) => /^  (\S+(?: \S+)*) +/.exec(l)[0].length),
  );
  assert.strictEqual(columns.size, 1, `label column widths ${[...columns]}`);
});

test('fixed records: traffic the right way round, swap, addresses, no adapter, a missing process', async () => {
  const { api, calls } = standInApi({
    ...RECORDS,
    getNetworkInfo: [
      { ...RECORDS.getNetworkInfo[0], ipInfo: [{ ipAddress: '192.168.1.20', netmask: 24 }, { ipAddress: 'fe80::1', netmask: 64 }] },
      RECORDS.getNetworkInfo[1],
    ],
    // upload is what the interface received, download what it sent.
    getCurrentNetwork: { name: 'Ethernet', ipInfo: [], upload: 3, download: 0.5, macAddr: '00:11:22:33:44:55' },
    getGpuInfo: null,
    getCpuInfo: { ...RECORDS.getCpuInfo, frequency: 0 },
    getProcessInfo: (pid) => ({ pid, name: 'Unknown', startTime: 0, runTime: 1797800000, usedMemory: 0 }),
  });
  const { code, stdout, stderr } = await runCommand(['--pid', '777'], { api });
  // As `ps -p`: a process asked for that does not exist makes the command fail.
  assert.strictEqual(code, 1);
  assert.strictEqual(stderr, 'norvane: no process has the id 777\n');
  const n = section(stdout, 'Network');
  assert.match(n, /in use +Ethernet · 3 KiB received · 512 B sent in 100 ms\n/);
  assert.match(n, /Ethernet +192\.168\.1\.20\/24, fe80::1\/64 · MAC 00:11:22:33:44:55\n +1\.5 KiB received · 2\.25 KiB sent since the counters started\n/);
  assert.match(n, /Wi-Fi "2" +no address · MAC 00:11:22:33:44:66\n +1 GiB received · 10 B sent since the counters started/);
  const m = section(stdout, 'Memory');
  assert.match(m, /used +10 GiB of 16 GiB · 6 GiB free\n/);
  assert.match(m, /swap +4 GiB of 8 GiB · 4 GiB free\n +swap usage +\[#{10}\.{10}\] +50 %/);
  assert.match(section(stdout, 'GPU'), /adapter +none found/);
  assert.match(section(stdout, 'CPU'), /clock +unknown/);
  const d = section(stdout, 'Disks');
  assert.match(d, /C: +\[#{17}\.{3}\] +84 %  200 GiB of 237 GiB · 37 GiB free · "System"\n/);
  assert.match(d, /D:\\Data +\[#{11}\.{9}\] +54 %  500 GiB of 926 GiB · 426 GiB free\n/);
  assert.match(d, /all +\[#{12}\.{8}\] +60\.2 %  700 GiB of 1\.14 TiB · 463 GiB free/);
  assert.match(d, /transfer +12\.5 KiB read · 256 B written between two immediate samples/);
  const p = section(stdout, 'Process');
  // 150 % of one logical processor fills the bar, and says so in figures.
  assert.match(p, /this process +node\.exe · pid 4242 · started 2026-12-20 20:53:20 UTC · running 1 min 0 s\n +CPU \[#{20}\] +150 % of one/);
  assert.match(p, /memory 101 MiB · 0\.6 % of physical memory/);
  assert.match(p, /by id +pid 777 · no such process/);
  assert.strictEqual(calls.getProcessInfo, 1);
});

test('the clock is the whole MHz the record was computed from, in GHz', async () => {
  // The record divides whole MHz by 1000 in single precision.
  const cases = [
    [3600, 'clock +3.6 GHz'],
    [2904, 'clock +2.904 GHz'],
    [800, 'clock +0.8 GHz'],
    [0, 'clock +unknown'],
  ];
  for (const [mhz, shown] of cases) {
    const { api } = standInApi({ getCpuInfo: { ...RECORDS.getCpuInfo, frequency: Math.fround(Math.fround(mhz) / 1000) } });
    const { code, stdout } = await runCommand(['--only', 'cpu'], { api });
    assert.strictEqual(code, 0);
    assert.match(section(stdout, 'CPU'), new RegExp(`${shown.replace('.', '\\.')}\\n`), `${mhz} MHz`);
  }
});

test('sizes are written in binary units with the unit that fits', async () => {
  const { humanBytes, humanDuration } = require(path.join(PACKAGE_DIR, 'format.js'));
  const cases = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KiB'],
    [1536, '1.5 KiB'],
    [512 * 2 ** 20, '512 MiB'],
    [24102 * 2 ** 20, '23.5 GiB'],
    [251 * 2 ** 30, '251 GiB'],
    [3 * 2 ** 40, '3 TiB'],
  ];
  for (const [bytes, text] of cases) assert.strictEqual(humanBytes(bytes), text, `${bytes} bytes`);
  const durations = [
    [0, '0 s'],
    [59, '59 s'],
    [60, '1 min 0 s'],
    [975, '16 min 15 s'],
    [3600 * 26 + 61, '1 d 2 h 1 min'],
  ];
  for (const [seconds, text] of durations) assert.strictEqual(humanDuration(seconds), text, `${seconds} s`);
});

test('--json holds the nine records as the functions return them, dates as ISO text', async () => {
  const { code, stdout } = await runCommand(['--json']);
  assert.strictEqual(code, 0);
  const doc = JSON.parse(stdout);
  assert.deepStrictEqual(Object.keys(doc), NAMES);
  for (const name of NAMES) {
    const direct = name === 'getProcessInfo' ? norvane.getProcessInfo(process.pid) : norvane[name]();
    if (direct === null) {
      assert.strictEqual(doc[name], null, name);
    } else if (Array.isArray(direct)) {
      assert.deepStrictEqual(
        doc[name].map((o) => Object.keys(o)),
        direct.map((o) => Object.keys(o)),
        name,
      );
    } else {
      assert.deepStrictEqual(Object.keys(doc[name]), Object.keys(direct), name);
    }
  }
  const bootTime = norvane.getHostInfo().bootTime;
  assert.match(doc.getHostInfo.bootTime, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z$/);
  // Boot time is worked out from the tick count, which moves in steps: a second either way.
  assert.ok(Math.abs(Date.parse(doc.getHostInfo.bootTime) - bootTime.getTime()) <= 1000);
  assert.strictEqual(doc.getProcessInfo.pid, process.pid);
  assert.deepStrictEqual(doc.getMemoryInfo.total, norvane.getMemoryInfo().total);
  assert.deepStrictEqual(
    doc.getDiskInfo.disks.map((v) => [v.mount, v.totalSpace]),
    norvane.getDiskInfo().disks.map((v) => [v.mount, v.totalSpace]),
  );
});

test('--only limits the report and the JSON to the named groups, in the usual order', async () => {
  const json = await runCommand(['--json', '--only', 'memory,cpu']);
  assert.strictEqual(json.code, 0);
  assert.deepStrictEqual(Object.keys(JSON.parse(json.stdout)), ['getCpuInfo', 'getMemoryInfo']);
  const network = await runCommand(['--json', '--only', 'process,network']);
  assert.deepStrictEqual(Object.keys(JSON.parse(network.stdout)), [
    'getNetworkInfo',
    'getCurrentNetwork',
    'getProcessInfo',
    'getCurrentProcessInfo',
  ]);
  // Asked for in another order, the report keeps its own.
  const { api } = standInApi(RECORDS);
  const report = await runCommand(['--only', 'memory,host,cpu'], { api });
  assert.strictEqual(report.code, 0);
  const titles = report.stdout.split('\n').filter((l) => /^[A-Z]/.test(l));
  assert.deepStrictEqual(titles, ['Host', 'CPU', 'Memory']);
});

test('--pid picks the process getProcessInfo describes; an unknown one is said to be missing, exit 1', async () => {
  const { code, stdout, stderr } = await runCommand(['--json', '--only', 'process', '--pid', '99999']);
  assert.strictEqual(code, 1);
  assert.strictEqual(stderr, 'norvane: no process has the id 99999\n');
  const doc = JSON.parse(stdout);
  assert.strictEqual(doc.getProcessInfo.pid, 99999);
  assert.strictEqual(doc.getProcessInfo.name, 'Unknown');
  assert.strictEqual(doc.getCurrentProcessInfo.pid, process.pid);
  const report = await runCommand(['--only', 'process', '--pid', '99999']);
  assert.strictEqual(report.code, 1);
  assert.match(report.stdout, /by id +pid 99999 · no such process/);
  // A process that exists is no failure; without the process group the id is not looked at.
  assert.strictEqual((await runCommand(['--json', '--only', 'process', '--pid', String(process.pid)])).code, 0);
  assert.strictEqual((await runCommand(['--json', '--only', 'host', '--pid', '99999'])).code, 0);
});

test('the command line becomes these options: defaults, bounds, and pid 0', () => {
  const { parseReportArgs, parseServeArgs } = require(path.join(PACKAGE_DIR, 'cli_args.js'));
  const ALL = ['host', 'cpu', 'memory', 'disk', 'network', 'gpu', 'process'];
  const cases = [
    [[], { interval: undefined, count: undefined, pid: process.pid, groups: ALL }],
    // A bare --watch refreshes every 2 s.
    [['--watch'], { interval: 2 }],
    [['--watch', '0.5'], { interval: 0.5 }],
    // The shortest interval, as top's.
    [['--watch', '0.1'], { interval: 0.1 }],
    // The longest wait a timer takes, in whole seconds.
    [['--watch', '2147483'], { interval: 2147483 }],
    [['--watch', '--count', '9007199254740991'], { count: 9007199254740991 }],
    // 0 is a process id (the idle process), and the largest one a DWORD holds.
    [['--pid', '0'], { pid: 0 }],
    [['--pid', '4294967295'], { pid: 4294967295 }],
    [['--only', 'process,memory,cpu'], { groups: ['cpu', 'memory', 'process'] }],
  ];
  for (const [argv, expected] of cases) {
    const options = parseReportArgs(argv);
    for (const [key, value] of Object.entries(expected)) assert.deepStrictEqual(options[key], value, `${argv.join(' ')}: ${key}`);
  }
  assert.deepStrictEqual(parseServeArgs([]), { port: 19182, host: '127.0.0.1', help: undefined, history: true });
  assert.strictEqual(parseServeArgs(['--port', '0']).port, 0);
  assert.strictEqual(parseServeArgs(['--no-history']).history, false);
  // The names answered beside loopback's, as a Host header gives them (lower case, no port).
  assert.deepStrictEqual(parseServeArgs(['--allow-host', 'Win-Host-1, win-host-1.corp.example,10.0.0.5,[fe80::1]']).allowHost, [
    'win-host-1',
    'win-host-1.corp.example',
    '10.0.0.5',
    '[fe80::1]',
  ]);
  assert.strictEqual(parseServeArgs(['--allow-host', '*']).allowHost, '*');
});

test('--pid 0 is asked of getProcessInfo like any other id', async () => {
  const { api, calls } = standInApi({
    ...RECORDS,
    getProcessInfo: (pid) => ({ ...RECORDS.getCurrentProcessInfo, pid, name: 'System Idle Process' }),
  });
  const { code, stdout } = await runCommand(['--only', 'process', '--pid', '0'], { api });
  assert.strictEqual(code, 0);
  assert.match(stdout, /by id +System Idle Process · pid 0 · /);
  assert.strictEqual(calls.getProcessInfo, 1);
});

test('--watch 1 --count 3 draws three times, appending when stdout is not a terminal', async () => {
  const { code, stdout } = await runCommand(['--watch', '1', '--count', '3', '--only', 'cpu,memory']);
  assert.strictEqual(code, 0);
  const headings = stdout.match(/^norvane \S+ · .* UTC · every 1 s$/gm) || [];
  assert.strictEqual(headings.length, 3, stdout);
  assert.strictEqual((stdout.match(/^CPU$/gm) || []).length, 3);
  assert.doesNotMatch(stdout, /\u001b/, 'no escape sequences in a file');
  // --watch=SECONDS says the same.
  const inline = await runCommand(['--watch=1', '--count', '2', '--only', 'host']);
  assert.strictEqual((inline.stdout.match(/^Host$/gm) || []).length, 2);
});

test('--watch on a terminal redraws in place; colour only without NO_COLOR', async () => {
  const coloured = await runCommand(['--watch', '1', '--count', '2', '--only', 'cpu'], { tty: true });
  assert.strictEqual(coloured.code, 0);
  const frames = coloured.stdout.split('\u001b[H');
  assert.strictEqual(frames.length, 3, 'two frames, each from the top left corner');
  assert.ok(frames[0].endsWith('\u001b[2J'), 'the screen is cleared once, before the first frame');
  for (const frame of frames.slice(1)) {
    assert.ok(frame.endsWith('\u001b[K\n\u001b[J'), 'what a longer frame left below is cleared');
    assert.match(frame, /Ctrl\+C stops/);
  }
  assert.match(coloured.stdout, SGR);
  const plain = await runCommand(['--only', 'cpu,memory'], { tty: true, env: { NO_COLOR: '1' } });
  assert.strictEqual(plain.code, 0);
  assert.doesNotMatch(plain.stdout, SGR);
  assert.match(plain.stdout, /load +\[[#.]{20}\]/);
});

test('--watch with --json writes one document a line, one line a refresh', async () => {
  const { code, stdout } = await runCommand(['--watch', '1', '--count', '2', '--json', '--only', 'memory']);
  assert.strictEqual(code, 0);
  const lines = stdout.trim().split('\n');
  assert.strictEqual(lines.length, 2);
  const times = [];
  for (const line of lines) {
    const doc = JSON.parse(line);
    // When the refresh was taken, beside the records as the functions give them.
    assert.deepStrictEqual(Object.keys(doc), ['time', 'getMemoryInfo']);
    assert.match(doc.time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepStrictEqual(Object.keys(doc.getMemoryInfo), Object.keys(norvane.getMemoryInfo()));
    times.push(Date.parse(doc.time));
  }
  assert.ok(times[1] > times[0], `${times}`);
  assert.ok(Math.abs(times[1] - Date.now()) < 60000, 'the time is now, not some other clock');
});

// A monitor of sample_sequence.js whose samples also list this process, as a real one does.
function watchMonitor() {
  const monitor = sequence.createMonitor();
  const next = monitor.sample;
  monitor.sample = async () => {
    const sample = await next();
    const self = { ...sample.processes[1], pid: process.pid, name: 'node.exe', cpuUsage: 150.456, workingSet: 100 * 2 ** 20 };
    return { ...sample, processes: [...sample.processes, self] };
  };
  return monitor;
}

const ETHERNET = { ...RECORDS.getNetworkInfo[0], ipInfo: [{ ipAddress: '192.168.1.20', netmask: 24 }, { ipAddress: 'fe80::1', netmask: 64 }] };
const LOOPBACK = { name: 'Loopback Pseudo-Interface 1', ipInfo: [{ ipAddress: '127.0.0.1', netmask: 8 }], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' };

test('--watch measures each refresh over the whole interval since the previous one, from the monitor', async () => {
  const { api, calls } = standInApi({
    ...RECORDS,
    getNetworkInfo: [LOOPBACK, ETHERNET],
    getCurrentNetwork: new Error('windowed: not to be called under --watch'),
    getProcessInfo: new Error('windowed: not to be called under --watch'),
    getCurrentProcessInfo: new Error('windowed: not to be called under --watch'),
  });
  let monitor;
  const createMonitor = () => (monitor = watchMonitor());
  const { code, stdout, stderr } = await runCommand(['--watch', '1', '--count', '3', '--json', '--pid', '1200'], { api, createMonitor });
  assert.strictEqual(code, 0, stderr);
  // getCpuInfo once, for its model and cores; the windowed functions never; the others each time.
  assert.deepStrictEqual(
    { cpu: calls.getCpuInfo, memory: calls.getMemoryInfo, disk: calls.getDiskInfo, current: calls.getCurrentNetwork, process: calls.getProcessInfo },
    { cpu: 1, memory: 3, disk: 3, current: undefined, process: undefined },
  );
  assert.deepStrictEqual(monitor.calls, { sample: 3, close: 1 });
  const lines = stdout.trim().split('\n').map((l) => JSON.parse(l));
  assert.strictEqual(lines.length, 3);
  lines.forEach((doc, i) => {
    const n = i + 1;
    const s = sequence.sampleAt(n);
    // The line's shape as before, with the seconds the refresh covers after its time.
    assert.deepStrictEqual(Object.keys(doc), ['time', 'interval', ...NAMES]);
    assert.strictEqual(doc.interval, s.interval);
    assert.deepStrictEqual(doc.getCpuInfo, { ...RECORDS.getCpuInfo, usage: Math.round(s.cpu.usage) });
    // The bytes the interface moved in the interval, in KiB with two decimals, the addresses and
    // MAC from getNetworkInfo; the loopback is never the interface in use.
    assert.deepStrictEqual(doc.getCurrentNetwork, { ...ETHERNET, upload: 976.56, download: 488.28 });
    // Every process read 1000 and wrote 500 bytes a second.
    assert.strictEqual(doc.getDiskInfo.readSpeed, Math.round((1000 * 7) / 1024));
    assert.strictEqual(doc.getDiskInfo.writeSpeed, Math.round((500 * 7) / 1024));
    assert.deepStrictEqual(doc.getDiskInfo.disks, RECORDS.getDiskInfo.disks);
    const busy = s.processes.find((p) => p.pid === 1200);
    const now = Math.floor(Date.parse(doc.time) / 1000);
    const p = doc.getProcessInfo;
    assert.deepStrictEqual(Object.keys(p), ['pid', 'name', 'startTime', 'runTime', 'cpuUsage', 'memoryUsage', 'usedMemory']);
    assert.deepStrictEqual({ ...p, runTime: undefined }, {
      pid: 1200,
      name: 'busy-loop.exe',
      startTime: busy.startTime.getTime() / 1000,
      runTime: undefined,
      // Two decimals, kept in single precision as getProcessInfo keeps them.
      cpuUsage: Math.fround(Math.round(busy.cpuUsage * 100) / 100),
      memoryUsage: Math.fround(Math.round((busy.workingSet / s.memory.total) * 100 * 100) / 100),
      usedMemory: busy.workingSet / 2 ** 20,
    });
    assert.ok(Math.abs(p.runTime - (now - p.startTime)) <= 1, `${p.runTime}`);
    // As --json prints it: the single-precision 150.46 widened, not the double 150.46.
    assert.strictEqual(doc.getCurrentProcessInfo.cpuUsage, Math.fround(150.46));
    assert.strictEqual(doc.getCurrentProcessInfo.usedMemory, 100);
  });

  // The report says the time its figures cover.
  const report = await runCommand(['--watch', '1', '--count', '2', '--pid', '1200'], {
    api: standInApi({ ...RECORDS, getNetworkInfo: [LOOPBACK, ETHERNET] }).api,
    createMonitor: watchMonitor,
  });
  assert.strictEqual(report.code, 0, report.stderr);
  assert.strictEqual((report.stdout.match(/^ +load +\[[#.]{20}\] +\d+ % over 1 s$/gm) || []).length, 2, report.stdout);
  assert.match(report.stdout, /^ +in use +Ethernet · 977 KiB received · 488 KiB sent in 1 s$/m);
  assert.match(report.stdout, /^ +transfer +7 KiB read · 3 KiB written in 1 s$/m);
  assert.strictEqual((report.stdout.match(/CPU \[[#.]{20}\] +\d+(\.\d)? % of one logical processor over 1 s$/gm) || []).length, 4);
});

test('--watch: a process new since the previous refresh, a process that is gone, no interface in use', async () => {
  const cases = [
    // A process the previous reading did not have: its memory, no CPU share yet.
    {
      argv: ['--pid', '4'],
      sample: (s) => ({ ...s, processes: s.processes.map((p) => (p.pid === 4 ? { ...p, cpuUsage: undefined } : p)) }),
      code: 0,
      text: /by id +System · pid 4 · .*\n +CPU not measured yet: new since the previous refresh\n +memory 1 MiB · 0 % of physical memory\n/,
    },
    // No process has the id: the report says so and the command fails, as without --watch.
    { argv: ['--pid', '777'], sample: (s) => s, code: 1, text: /by id +pid 777 · no such process\n/ },
    // Interfaces without traffic: the first that could carry it, with none.
    {
      argv: [],
      sample: (s) => ({ ...s, interfaces: s.interfaces.map((i) => ({ ...i, receivedBytesPerSecond: 0, sentBytesPerSecond: 0 })) }),
      code: 0,
      text: /in use +Ethernet · 0 B received · 0 B sent in 1 s\n/,
    },
  ];
  for (const { argv, sample, code, text } of cases) {
    const createMonitor = () => {
      const monitor = watchMonitor();
      const next = monitor.sample;
      monitor.sample = async () => sample(await next());
      return monitor;
    };
    const r = await runCommand(['--watch', '1', '--count', '1', '--only', 'network,process', ...argv], {
      api: standInApi({ ...RECORDS, getNetworkInfo: [LOOPBACK, ETHERNET] }).api,
      createMonitor,
    });
    assert.strictEqual(r.code, code, `${argv}: ${r.stderr}`);
    assert.match(r.stdout, text, argv.join(' '));
  }
  // Only a loopback: no interface qualifies, the functions' fall-back.
  const none = await runCommand(['--watch', '1', '--count', '1', '--only', 'network', '--json'], {
    api: standInApi({ ...RECORDS, getNetworkInfo: [LOOPBACK] }).api,
    createMonitor: watchMonitor,
  });
  assert.deepStrictEqual(JSON.parse(none.stdout).getCurrentNetwork, { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: '00:00:00:00:00:00' });
});

test('a bad flag or value prints one line and the usage to stderr and exits 2', async () => {
  const cases = [
    [['--bogus'], /^norvane: Unknown option '--bogus'$/],
    [['-x'], /^norvane: Unknown option '-x'$/],
    // --watch and top's --interval: one bound and one wording.
    [['--watch', '0'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '0'$/],
    [['--watch', '0.0000001'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '0\.0000001'$/],
    [['--watch', '0.09', '--count', '1'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '0\.09'$/],
    [['top', '--interval', '0.0000001'], /^norvane: --interval takes 0\.1 to 2147483 seconds, not '0\.0000001'$/],
    [['--watch', 'soon'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not 'soon'$/],
    [['--watch', '2147484', '--count', '1'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '2147484'$/],
    [['--watch=1e9'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '1e9'$/],
    [['--watch', '1', '2'], /^norvane: unexpected argument '2'$/],
    [['--watch', '--count', '2.5'], /^norvane: --count needs the number of refreshes, .* not '2.5'$/],
    [['--count', '3'], /^norvane: --count needs --watch$/],
    [['--only', 'cpu,bogus'], /^norvane: --only takes host,cpu,memory,disk,network,gpu,process; not 'bogus'$/],
    [['--only', ''], /^norvane: --only takes .*; not ''$/],
    // A flag without its value: what it needs, in the command's words.
    [['--only'], /^norvane: --only needs groups, comma-separated: host,cpu,memory,disk,network,gpu,process$/],
    [['--watch', '--count'], /^norvane: --count needs the number of refreshes$/],
    [['top', '--interval'], /^norvane: --interval needs seconds, 0\.1 to 2147483$/],
    [['serve', '--port'], /^norvane: --port needs a port number$/],
    [['--pid', 'me'], /^norvane: --pid needs a process id, a whole number from 0 to 4294967295, not 'me'$/],
    [['--pid', '-5'], /^norvane: --pid needs a process id, a whole number from 0 to 4294967295, not '-5'$/],
    [['--pid', '4294967296'], /^norvane: --pid needs a process id, .* not '4294967296'$/],
    [['--pid', '--json'], /^norvane: --pid needs a process id$/],
    [['--watch', '-1'], /^norvane: --watch takes 0\.1 to 2147483 seconds, not '-1'$/],
    [['--watch', '--count', '-2'], /^norvane: --count needs the number of refreshes, a whole number from 1 to 9007199254740991, not '-2'$/],
    [['--watch', '--count', '99999999999999999999'], /^norvane: --count needs the number of refreshes, .* not '99999999999999999999'$/],
    [['--json=yes'], /^norvane: Option '--json' does not take an argument$/],
    [['report'], /^norvane: unexpected argument 'report'$/],
    [['serve', '--port', '70000'], /^norvane: --port needs a port number, a whole number from 0 to 65535, not '70000'$/],
    [['serve', '--port', '80a'], /^norvane: --port needs a port number, .* not '80a'$/],
    [['serve', '--port', '-1'], /^norvane: --port needs a port number, .* not '-1'$/],
    [['serve', '--host', ''], /^norvane: --host needs an address$/],
    [['serve', '--json'], /^norvane: Unknown option '--json'$/],
    [['serve', '--allow-host', 'evil.example:80'], /^norvane: --allow-host takes host names, comma-separated, or \*; not 'evil\.example:80'$/],
    [['serve', '--allow-host', 'a,,b'], /^norvane: --allow-host takes .*; not ''$/],
  ];
  for (const [argv, message] of cases) {
    const { code, stdout, stderr } = await runCommand(argv);
    const [first, blank, usage] = stderr.split('\n');
    assert.strictEqual(code, 2, argv.join(' '));
    assert.match(first, message, argv.join(' '));
    assert.strictEqual(blank, '');
    assert.match(usage, /^Usage: norvane /, argv.join(' '));
    assert.strictEqual(stdout, '', argv.join(' '));
  }
});

test('--help and --version answer on stdout without collecting anything', async () => {
  for (const flag of ['--help', '-h']) {
    const { code, stdout, stderr } = await runCommand([flag]);
    assert.strictEqual(code, 0);
    assert.match(stdout, /^Usage: norvane /);
    for (const option of ['--json', '--watch', '--count', '--only', '--pid', 'serve', '--port', '--host']) {
      assert.ok(stdout.includes(option), option);
    }
    assert.strictEqual(stderr, '');
  }
  assert.match((await runCommand(['serve', '--help'])).stdout, /^Usage: norvane /);
  for (const flag of ['--version', '-v']) {
    assert.deepStrictEqual(await runCommand([flag]), { code: 0, stdout: `${version}\n`, stderr: '' });
  }
});

test('as its own process: --watch 1 --count 3 draws three times and exits 0; a bad value exits 2', () => {
  const ok = runChild(['--watch', '1', '--count', '3', '--only', 'host,cpu']);
  assert.strictEqual(ok.code, 0, ok.stderr);
  assert.match(ok.stdout, /^norvane \S+ · .* UTC · every 1 s\n\nHost\n/);
  assert.strictEqual((ok.stdout.match(/^norvane \S+ · .* UTC · every 1 s$/gm) || []).length, 3, ok.stdout);
  assert.strictEqual((ok.stdout.match(/^CPU$/gm) || []).length, 3);
  assert.strictEqual(ok.stderr, '');
  const bad = runChild(['--watch', 'x']);
  assert.strictEqual(bad.code, 2);
  assert.strictEqual(bad.stdout, '');
  assert.match(bad.stderr, /^norvane: --watch takes 0\.1 to 2147483 seconds, not 'x'\n\nUsage: norvane /);
  assert.doesNotMatch(bad.stderr, /\n\s+at /, 'no stack trace');
});

test('as its own process: a reader that goes away ends --watch quietly, exit 0, no stack trace', async () => {
  // A pipe between two node.exe works under Wine (only a Linux pipe does not): the child's first
  // refresh arrives, the reading end is closed, and its next refresh meets a broken pipe.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-cli-pipe-'));
  try {
    const errPath = path.join(dir, 'err');
    const err = fs.openSync(errPath, 'w');
    const child = spawn(process.execPath, [CLI, '--watch', '1', '--count', '5', '--only', 'memory'], {
      stdio: ['ignore', 'pipe', err],
      windowsHide: true,
    });
    fs.closeSync(err);
    let first = '';
    child.stdout.once('data', (chunk) => {
      first = String(chunk);
      child.stdout.destroy();
    });
    const limit = setTimeout(() => child.kill(), 60000);
    const [code, signal] = await new Promise((resolve) => child.on('exit', (...r) => resolve(r)));
    clearTimeout(limit);
    assert.match(first, /Memory/);
    assert.strictEqual(fs.readFileSync(errPath, 'utf8'), '');
    assert.deepStrictEqual([code, signal], [0, null]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('on a Node.js without util.parseArgs the command says which version it needs, exit 1', async () => {
  const util = require('node:util');
  const saved = util.parseArgs;
  util.parseArgs = undefined;
  try {
    const { code, stdout, stderr } = await runCommand(['--json']);
    assert.strictEqual(code, 1);
    assert.strictEqual(stdout, '');
    assert.strictEqual(stderr, `norvane: the norvane command needs Node.js 18.7 or later (this is ${process.version})\n`);
  } finally {
    util.parseArgs = saved;
  }
});

// One process in detail (norvane/monitor's getProcessDetail) against processes this suite starts:
// a node.exe child whose exact command line the test wrote (verbatim arguments) and whose priority
// class it sets with os.setPriority, seen with that command line, node.exe's path, each priority
// class by its name, the prefix's user, and the snapshot's own figures; null once it has ended.
// Wine 10 answers the command-line query; Wine 8 refuses it (STATUS_INVALID_INFO_CLASS) and the
// line is read from the process's parameters through its PEB, so both ways are covered by running
// the suite under both Wines.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const { spawn } = require('node:child_process');
const { monitorModule, sleep } = require('./monitor_support.js');
const { WINE_VERSION } = require('../support.js');

const { getProcessDetail, getProcess, getProcesses } = monitorModule;

// A node.exe child that waits, started with a command line written here character for character:
// with verbatim arguments libuv puts the arguments side by side as given, quoting nothing.
async function startIdleChild(words) {
  const args = ['-e', '"setTimeout(() => {}, 120000)"', ...words];
  const child = spawn(process.execPath, args, { stdio: 'ignore', windowsHide: true, windowsVerbatimArguments: true });
  await new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    pid: child.pid,
    commandLine: [process.execPath, ...args].join(' '),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      await Promise.race([exited, sleep(20000)]);
    },
  };
}

const DETAIL_KEYS = [
  'pid', 'commandLine', 'executablePath', 'user', 'domain', 'priorityClass', 'startTime', 'pageFaults',
  'privateBytes', 'readBytes', 'writeBytes', 'readOperations', 'writeOperations', 'otherOperations',
  'otherBytes', 'handles', 'threads', 'accessDenied',
];
// What Wine leaves 0 for every process: not figures, so absent.
const NOT_FROM_WINE = ['pageFaults', 'readBytes', 'writeBytes', 'readOperations', 'writeOperations', 'otherOperations', 'otherBytes'];

test('a child started here: its exact command line, node.exe\'s path, the prefix\'s user, each priority class set by name, the snapshot\'s figures', async () => {
  const child = await startIdleChild(['"two words"', 'plain', '\u00fcn\u00efc\u00f6d\u00e9', '--flag=a\\b']);
  try {
    const first = getProcessDetail(child.pid);
    assert.ok(first, 'the child is found');
    assert.deepStrictEqual(Object.keys(first), DETAIL_KEYS.filter((k) => !NOT_FROM_WINE.includes(k)));
    assert.strictEqual(first.pid, child.pid);
    assert.strictEqual(first.commandLine, child.commandLine);
    assert.strictEqual(first.executablePath.toLowerCase(), process.execPath.toLowerCase());
    assert.strictEqual(first.user, os.userInfo().username);
    // A local account's domain is the computer's name.
    assert.strictEqual(first.domain.toLowerCase(), os.hostname().split('.')[0].toLowerCase());
    assert.strictEqual(first.priorityClass, 'normal', 'as started');
    assert.strictEqual(first.accessDenied, false);
    const entry = getProcess(child.pid);
    assert.strictEqual(first.startTime.getTime(), entry.startTime.getTime(), 'the snapshot\'s start time');
    assert.ok(first.privateBytes > 1 << 20 && first.threads >= 1 && first.handles >= 1, JSON.stringify(first));

    // Each class the child is put in, read back by its name (os.setPriority picks the class:
    // libuv's table from Node's priority numbers).
    const { priority } = os.constants;
    const classes = [
      [priority.PRIORITY_LOW, 'idle'],
      [priority.PRIORITY_BELOW_NORMAL, 'belowNormal'],
      [priority.PRIORITY_ABOVE_NORMAL, 'aboveNormal'],
      [priority.PRIORITY_HIGH, 'high'],
      [priority.PRIORITY_HIGHEST, 'realtime'],
      [priority.PRIORITY_NORMAL, 'normal'],
    ];
    for (const [value, name] of classes) {
      os.setPriority(child.pid, value);
      assert.strictEqual(os.getPriority(child.pid), value, `Wine keeps ${name}`);
      assert.strictEqual(getProcessDetail(child.pid).priorityClass, name);
    }
  } finally {
    await child.stop();
  }
  assert.strictEqual(getProcessDetail(child.pid), null, 'an ended process: null');
});

test('no such process: null, for an unused pid and for the System process that Wine does not list (pid 4)', () => {
  const taken = new Set(getProcesses().map((p) => p.pid));
  let missing = 4000000000;
  while (taken.has(missing)) missing++;
  assert.strictEqual(getProcessDetail(missing), null);
  assert.strictEqual(getProcessDetail(0xffffffff), null);
  // Windows lists the System process (pid 4), which a caller without privileges may not open:
  // its detail has the snapshot's figures and accessDenied. Wine lists neither it nor the idle
  // process, so here both are no process at all.
  assert.ok(!taken.has(4) && !taken.has(0), [...taken].join());
  assert.strictEqual(getProcessDetail(4), null);
  assert.strictEqual(getProcessDetail(0), null);
});

test(`every process Wine lists opens (Wine ${WINE_VERSION} refuses none): an executable path, an owner, a priority class, no access denied`, () => {
  const all = getProcesses();
  assert.ok(all.length >= 3, all.map((p) => p.name).join());
  for (const p of all) {
    const d = getProcessDetail(p.pid);
    if (d === null) continue; // ended since the list was taken
    assert.strictEqual(d.accessDenied, false, p.name);
    assert.strictEqual(d.user, os.userInfo().username, p.name);
    assert.ok(typeof d.priorityClass === 'string', p.name);
    // The executable's path ends in the process list's image name.
    assert.ok(d.executablePath.toLowerCase().endsWith(`\\${p.name.toLowerCase()}`), `${p.name}: ${d.executablePath}`);
    assert.ok(typeof d.commandLine === 'string' && d.commandLine.length > 0, p.name);
    for (const key of NOT_FROM_WINE) assert.ok(!(key in d), `${p.name}: ${key} absent`);
  }
});

// The service list against a service this suite installs in its own prefix with Wine's sc.exe (a
// program that runs until it is stopped, tests/wine/fixtures/services): its state as it is started
// and stopped, its start type as it is configured, and its process, which the process list must
// name; and the list's invariants over Wine's own services.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { ROOT, fixturesDir, runInFolder, childFailure } = require('../support.js');

const monitor = require(path.join(ROOT, 'npm', 'norvane', 'monitor.js'));

const NAME = 'norvane_fixture';
const DISPLAY = 'norvane fixture service \u00e9';
const FIXTURE = path.join(fixturesDir, 'services', 'service_fixture.exe');
const STATES = ['stopped', 'startPending', 'stopPending', 'running', 'continuePending', 'pausePending', 'paused'];
const START_TYPES = ['boot', 'system', 'automatic', 'manual', 'disabled'];
// Only a hang reaches these bounds.
const WAIT_MS = 60000;

function sc(...args) {
  const r = runInFolder('C:\\windows\\system32\\sc.exe', args, { timeout: WAIT_MS });
  if (r.error || r.status !== 0) throw new Error(childFailure(`sc ${args.join(' ')}`, { ...r, stderr: `${r.stdout || ''}${r.stderr || ''}` }));
  return r.stdout;
}

// Through the manager, as a configuration tool does it: the manager keeps the start type.
function setStartType(code) {
  const r = runInFolder(FIXTURE, ['--start-type', String(code)], { timeout: WAIT_MS });
  if (r.error || r.status !== 0) throw new Error(childFailure(`service_fixture --start-type ${code}`, r));
}

function fixtureService() {
  return monitor.getServices().find((s) => s.name === NAME);
}

async function until(what, check) {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    const found = check();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last seen: ${JSON.stringify(fixtureService())}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

let installed = false;
after(() => {
  if (!installed) return;
  // Stopped and removed on every path; a stop of a stopped service fails, which is fine here.
  runInFolder('C:\\windows\\system32\\sc.exe', ['stop', NAME], { timeout: WAIT_MS });
  runInFolder('C:\\windows\\system32\\sc.exe', ['delete', NAME], { timeout: WAIT_MS });
});

test('every service has a name, a display name, a documented state and start type, and a pid only while it has a process', () => {
  const services = monitor.getServices();
  assert.ok(services.length > 0, 'Wine runs a few services of its own');
  const processes = new Map(monitor.getProcesses().map((p) => [p.pid, p.name]));
  assert.strictEqual(new Set(services.map((s) => s.name.toLowerCase())).size, services.length, 'each name once');
  for (const s of services) {
    assert.deepStrictEqual(Object.keys(s).filter((k) => !['name', 'displayName', 'state', 'startType', 'pid'].includes(k)), [], s.name);
    assert.ok(typeof s.name === 'string' && s.name.length > 0, s.name);
    assert.strictEqual(typeof s.displayName, 'string', s.name);
    assert.ok(STATES.includes(s.state), `${s.name}: ${s.state}`);
    if ('startType' in s) assert.ok(START_TYPES.includes(s.startType), `${s.name}: ${s.startType}`);
    if (s.state === 'stopped') assert.ok(!('pid' in s), `${s.name} is stopped and has no process`);
    if ('pid' in s) assert.ok(processes.has(s.pid), `${s.name}'s process ${s.pid} is in the process list`);
  }
  // Wine's RPC service runs in rpcss.exe from the prefix's start: a known service with its process.
  const rpc = services.find((s) => s.name.toLowerCase() === 'rpcss');
  assert.ok(rpc && rpc.state === 'running' && processes.get(rpc.pid) === 'rpcss.exe', JSON.stringify(rpc));
});

test('a service installed here: its display name, start type as configured, its process while running, none once stopped', async () => {
  assert.strictEqual(fixtureService(), undefined, 'not there before it is installed');
  sc('create', NAME, 'binPath=', FIXTURE, 'start=', 'demand', 'DisplayName=', DISPLAY);
  installed = true;
  let s = fixtureService();
  assert.deepStrictEqual(s, { name: NAME, displayName: DISPLAY, state: 'stopped', startType: 'manual' });

  setStartType(2);
  assert.strictEqual(fixtureService().startType, 'automatic');

  sc('start', NAME);
  s = await until('the service to run', () => {
    const seen = fixtureService();
    return seen && seen.state === 'running' ? seen : undefined;
  });
  const process_ = monitor.getProcess(s.pid);
  assert.ok(process_, `its process ${s.pid} is in the process list`);
  assert.strictEqual(process_.name, 'service_fixture.exe');
  assert.notStrictEqual(s.pid, process.pid);
  // The Promise form, collected on the extension's own thread, sees the same.
  assert.deepStrictEqual((await monitor.getServicesAsync()).find((x) => x.name === NAME), s);

  sc('stop', NAME);
  s = await until('the service to stop', () => {
    const seen = fixtureService();
    return seen && seen.state === 'stopped' ? seen : undefined;
  });
  assert.ok(!('pid' in s), `no process once stopped: ${JSON.stringify(s)}`);
  await until('its process to end', () => monitor.getProcess(process_.pid) === null || monitor.getProcess(process_.pid).name !== 'service_fixture.exe');

  setStartType(4);
  assert.strictEqual(fixtureService().startType, 'disabled');

  sc('delete', NAME);
  installed = false;
  await until('the service to be gone', () => fixtureService() === undefined);
});

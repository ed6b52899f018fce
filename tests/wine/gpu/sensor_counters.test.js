// The monitor's per-process GPU figures, thermal zone temperatures and adapters from Windows'
// performance counters, through a stand-in pdh.dll (tests/wine/fixtures/host_processor) whose raw
// arrays answer known GPU Engine, GPU Process Memory and Thermal Zone instances, and a stand-in
// dxgi.dll (tests/wine/fixtures/gpu) that names the adapters by their LUIDs. With Wine's own
// libraries none of the counters adds and the parts are absent (monitor_sensors.test.js). This
// file has its own copy of the Wine prefix and puts the original DLLs back when it is done.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ROOT, childFailure, fixturesDir, reg, runInFolder, useStandInPdh } = require('../support.js');

const MONITOR = path.join(ROOT, 'npm', 'norvane', 'monitor.js');
const SYSTEM_DXGI = 'C:\\windows\\system32\\dxgi.dll';
const SAVED_DXGI = 'C:\\windows\\system32\\dxgi.dll.norvane-saved';
// WINEDLLOVERRIDES in a child's environment is not honoured for dxgi (Wine loads its own, which
// makes no factory); the prefix's own override is.
const OVERRIDES = 'HKCU\\Software\\Wine\\DllOverrides';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-sensor-pdh-'));

useStandInPdh();
before(() => {
  fs.renameSync(SYSTEM_DXGI, SAVED_DXGI);
  fs.copyFileSync(path.join(fixturesDir, 'gpu', 'dxgi', 'dxgi.dll'), SYSTEM_DXGI);
  reg('add', OVERRIDES, '/v', 'dxgi', '/t', 'REG_SZ', '/d', 'native', '/f');
});
after(() => {
  reg('delete', OVERRIDES, '/v', 'dxgi', '/f');
  fs.rmSync(SYSTEM_DXGI, { force: true });
  fs.renameSync(SAVED_DXGI, SYSTEM_DXGI);
  fs.rmSync(work, { recursive: true, force: true });
});

// Two samples 300 ms apart of a monitor in a child that loads both stand-ins, and the stand-in
// pdh's log of calls. Results travel through files.
function samplesWithStandIns() {
  const out = path.join(work, 'samples.json');
  const log = path.join(work, 'pdh.log');
  const script = `
    const { createMonitor } = require(${JSON.stringify(MONITOR)});
    const monitor = createMonitor();
    const first = monitor.sampleSync();
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 300);
    const second = monitor.sampleSync();
    monitor.close();
    const pick = (s) => ({ interval: s.interval, gpus: s.gpus, gpuProcesses: s.gpuProcesses, temperatures: s.temperatures });
    require('node:fs').writeFileSync(${JSON.stringify(out)}, JSON.stringify([pick(first), pick(second)]));
  `;
  const r = runInFolder(process.execPath, ['-e', script], {
    env: { WINEDLLOVERRIDES: 'pdh=n', NORVANE_PDH_STANDIN: 'sensors', NORVANE_PDH_LOG: log },
  });
  assert.strictEqual(r.status, 0, childFailure('child with the stand-in pdh and dxgi', r));
  return { samples: JSON.parse(fs.readFileSync(out, 'utf8')), calls: fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) };
}

let result;
before(() => {
  result = samplesWithStandIns();
});

test('per-process GPU figures are summed per process and adapter, named by DXGI, with the busiest engine\'s share of the interval', () => {
  for (const [i, s] of result.samples.entries()) {
    const rows = s.gpuProcesses;
    assert.ok(Array.isArray(rows), `sample ${i}: gpuProcesses given`);
    // DXGI's order of adapters, then pid; process 300 runs on the software renderer's luid and
    // the malformed instance names no process: neither is listed.
    assert.deepStrictEqual(rows.map((p) => [p.adapter, p.pid]), [['Stand-in GPU A', 100], ['Stand-in GPU A', 400], ['Stand-in GPU B', 200]], `sample ${i}`);
    const [busy, memoryOnly, idle] = rows;
    // Engines 0 and 1 of process 100 run half and a quarter of the time: the busiest, half.
    // Within 5: the stand-in's clock and the reading's are read a moment apart, which a busy machine
    // stretches (49.3 seen on 2 processors); the sum of the engines (75) or the other (25) is far.
    assert.ok(Math.abs(busy.usage - 50) < 5, `sample ${i}: usage ${busy.usage}`);
    // 10 s at the stand-in's first collection, then three quarters of the time since.
    assert.ok(busy.engineSeconds > 10 && busy.engineSeconds < 10 + 0.75 * 60, `sample ${i}: ${busy.engineSeconds}`);
    // Dedicated bytes over both physical adapters of A.
    assert.strictEqual(busy.dedicatedBytes, 1000024);
    assert.strictEqual(busy.sharedBytes, 300);
    assert.deepStrictEqual(memoryOnly, { pid: 400, adapter: 'Stand-in GPU A', dedicatedBytes: 512 });
    assert.deepStrictEqual(idle, { pid: 200, adapter: 'Stand-in GPU B', engineSeconds: 3, usage: 0, dedicatedBytes: 4096 });
  }
  // The cumulative seconds grow by three quarters of the time between the two collections, which
  // lies within the samples' interval give or take the reading's own time.
  const [a, b] = result.samples.map((s) => s.gpuProcesses[0].engineSeconds);
  const grown = (b - a) / 0.75;
  const interval = result.samples[1].interval;
  assert.ok(Math.abs(grown - interval) < 0.05, `engine time grew for ${grown} s over an interval of ${interval} s`);
});

test('thermal zones come in Celsius by their names, a zone reading 0 K left out', () => {
  for (const s of result.samples) {
    assert.deepStrictEqual(s.temperatures, [
      { name: '\\_TZ.THM0', celsius: 300 - 273.15, source: 'thermalZone' },
      { name: '\\_TZ.GFXZ', celsius: 330 - 273.15, source: 'thermalZone' },
    ]);
  }
});

test('the adapters from the same counters: DXGI names and sizes, the memory counter, the busiest engine', () => {
  for (const s of result.samples) {
    assert.strictEqual(s.gpus.length, 2, JSON.stringify(s.gpus));
    const [a, b] = s.gpus;
    assert.strictEqual(a.name, 'Stand-in GPU A');
    assert.strictEqual(a.memoryTotal, 4 * 2 ** 30);
    assert.strictEqual(a.memoryUsed, 2 ** 31);
    assert.ok(Math.abs(a.usage - 50) < 5, `usage ${a.usage}`); // within 5, as above
    assert.ok(!('temperature' in a), 'the counters give no GPU temperature');
    assert.deepStrictEqual(b, { name: 'Stand-in GPU B', memoryTotal: 2 ** 30, usage: 0 });
  }
});

test('each counter query is opened once for the monitor\'s life and closed with it; the objects are never enumerated', () => {
  const count = (line) => result.calls.filter((c) => c === line).length;
  // The adapters', the processes' and the thermal zones' queries.
  assert.strictEqual(count('open'), 3, result.calls.join('\n'));
  assert.strictEqual(count('close'), 3, result.calls.join('\n'));
  assert.strictEqual(result.calls[result.calls.length - 1], 'close');
  // A baseline and two samples: three collections of each query.
  assert.strictEqual(count('collect'), 9);
  assert.strictEqual(count('enum'), 0);
  assert.strictEqual(count('unavailable'), 0);
});

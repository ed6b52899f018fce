// The monitor's GPU adapters where NVML is absent: Windows' GPU performance counters, through a
// stand-in pdh.dll of our own (with Wine's, which has no GPU counters, the first add fails and the
// samples have no adapter: tests/wine/monitor/monitor.test.js). Each case runs a monitor in a child node.exe that loads the stand-in in place of Wine's pdh
// (WINEDLLOVERRIDES); this file has its own copy of the Wine prefix, and puts the original
// system32\pdh.dll back when it is done.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ROOT, childFailure, runInFolder, useStandInPdh } = require('../support.js');

const MONITOR = path.join(ROOT, 'npm', 'norvane', 'monitor.js');
const ENGINES = 'add \\GPU Engine(*)\\Running Time';
const MEMORY = 'add \\GPU Adapter Memory(*)\\Dedicated Usage';
const DEDICATED = 'add \\GPU Process Memory(*)\\Dedicated Usage';
const SHARED = 'add \\GPU Process Memory(*)\\Shared Usage';
// The monitor's other two queries, the processes' GPU counters and the thermal zones', each
// opened in turn after the adapters' and closed before the next is opened where nothing adds.
const THERMAL = ['open', 'add \\Thermal Zone Information(*)\\Temperature', 'close'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-gpu-pdh-'));

useStandInPdh();

after(() => {
  fs.rmSync(work, { recursive: true, force: true });
});

// Two samples of a monitor in a child whose pdh is the stand-in in the given mode: their gpus, and
// the stand-in's log of calls. Results travel through files: a child's streams must not be
// node.exe's own redirected descriptors under Wine.
function gpusWith(mode) {
  const name = mode.replace(/\W/g, '_');
  const out = path.join(work, `${name}.json`);
  const log = path.join(work, `${name}.log`);
  const script = `
    const { createMonitor } = require(${JSON.stringify(MONITOR)});
    const monitor = createMonitor();
    const gpus = [monitor.sampleSync().gpus, monitor.sampleSync().gpus];
    monitor.close();
    require('node:fs').writeFileSync(${JSON.stringify(out)}, JSON.stringify(gpus));
  `;
  const r = runInFolder(process.execPath, ['-e', script], {
    env: { WINEDLLOVERRIDES: 'pdh=n', NORVANE_PDH_STANDIN: mode, NORVANE_PDH_LOG: log },
  });
  assert.strictEqual(r.status, 0, childFailure(`child for ${mode}`, r));
  const calls = fs.readFileSync(log, 'utf8').split('\n').filter(Boolean);
  return { gpus: JSON.parse(fs.readFileSync(out, 'utf8')), calls };
}

test("without NVML the counters are asked for by their English wildcard paths, and every query is closed; nothing is made up", () => {
  const cases = [
    // As in Wine's own pdh: the first counter cannot be added.
    { mode: 'no-counter', calls: ['open', ENGINES, 'close', 'open', ENGINES, 'close', ...THERMAL] },
    {
      mode: 'gpu-engines',
      calls: ['open', ENGINES, 'added', MEMORY, 'close', 'open', ENGINES, 'added', DEDICATED, SHARED, 'close', ...THERMAL],
    },
    // Both add, but Wine's DXGI makes no factory here (DXGI_ERROR_UNSUPPORTED without a display):
    // no adapter to name, so each GPU query is closed before any collection.
    {
      mode: 'gpu',
      calls: ['open', ENGINES, 'added', MEMORY, 'added', 'close', 'open', ENGINES, 'added', DEDICATED, SHARED, 'close', ...THERMAL],
    },
    { mode: 'no-query', calls: ['open failed', 'open failed', 'open failed'] },
  ];
  for (const c of cases) {
    const { gpus, calls } = gpusWith(c.mode);
    assert.deepStrictEqual(gpus, [[], []], c.mode);
    // Opened once for the monitor's life, not per sample; the object list (a process-ending stub
    // under Wine) and every unscripted entry point are never called.
    assert.deepStrictEqual(calls, c.calls, c.mode);
  }
});

// The monitor's sensor parts with Wine's own libraries: no GPU or thermal zone counters (Wine's pdh
// adds neither), so gpuProcesses and temperatures are absent, not empty or 0; the power status
// comes from Linux's /sys/class/power_supply, which Wine reads for GetSystemPowerStatus, and no
// battery device is listed. Exact power figures from a battery of known charge:
// power.driver.sh; the battery driver's layouts: tests/native/sensors.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { createMonitor } = require('./monitor_support.js').monitorModule;

const SUPPLIES = 'Z:\\sys\\class\\power_supply';

// The power supplies Linux lists, with their type and what Wine reads of them.
function linuxSupplies() {
  if (!fs.existsSync(SUPPLIES)) return [];
  const read = (name, file) => {
    try {
      return fs.readFileSync(`${SUPPLIES}\\${name}\\${file}`, 'utf8').trim();
    } catch {
      return undefined;
    }
  };
  return fs.readdirSync(SUPPLIES).map((name) => ({ name, type: read(name, 'type'), online: read(name, 'online') }));
}

test('without GPU and thermal zone counters the parts are absent, and the power status is what Linux says', () => {
  const monitor = createMonitor();
  let samples;
  try {
    samples = [monitor.sampleSync(), monitor.sampleSync()];
  } finally {
    monitor.close();
  }
  const supplies = linuxSupplies();
  const batteries = supplies.filter((s) => s.type === 'Battery');
  const mains = supplies.filter((s) => s.type === 'Mains');
  for (const s of samples) {
    assert.ok(!('gpuProcesses' in s), 'gpuProcesses absent');
    assert.ok(!('temperatures' in s), 'temperatures absent');
    assert.ok(s.power, 'GetSystemPowerStatus answers under Wine');
    assert.deepStrictEqual(s.power.batteries, [], 'Wine lists no battery device');
    if (batteries.length === 0) {
      // Wine's answer without a battery: on mains, no percent, no time left.
      assert.deepStrictEqual(s.power, { onBattery: false, batteries: [] }, JSON.stringify(supplies));
    } else if (mains.length > 0) {
      assert.strictEqual(s.power.onBattery, !mains.some((m) => m.online === '1'), JSON.stringify(supplies));
    }
  }
});

// Run by power.driver.sh inside a mount namespace whose /sys/class/power_supply is a tmpfs laid
// out as a discharging laptop's: mains offline, BAT0 with a charge of 1.26 of 3 Ah at 11.1 V,
// drawing 1 A. Wine (8 and 10 alike, measured) turns that into GetSystemPowerStatus's answer: on
// battery, 42 % (charge now over charge full), 4536 s left (energy left over the power drawn).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { createMonitor } = require('./monitor_support.js').monitorModule;

test('the power status of a discharging battery, exactly as Wine derives it from Linux', () => {
  // The namespace's fixture, not the machine's supplies.
  assert.strictEqual(fs.readFileSync('Z:\\sys\\class\\power_supply\\BAT0\\charge_now', 'utf8').trim(), '1260000');
  const monitor = createMonitor();
  let samples;
  try {
    samples = [monitor.sampleSync(), monitor.sampleSync()];
  } finally {
    monitor.close();
  }
  for (const s of samples) {
    assert.deepStrictEqual(s.power, { onBattery: true, percent: 42, remainingSeconds: 4536, batteries: [] });
  }
});

// Run by power.driver.sh inside a mount namespace whose /sys/class/power_supply is a tmpfs of its
// own, laid out as a laptop's: a mains supply and BAT0 of 3 Ah at 11.1 V. Each case writes the
// supplies' state there (Wine reads them at each call) and takes a sample. What Wine (8 and 10
// alike, measured) makes of them for GetSystemPowerStatus: the percent is the charge now over the
// charge at full, the time left the energy left over the power drawn, only while discharging with
// a current; on mains no time left.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { createMonitor } = require('./monitor_support.js').monitorModule;

const SUPPLIES = 'Z:\\sys\\class\\power_supply';

function lay(files) {
  for (const [name, value] of Object.entries(files)) fs.writeFileSync(`${SUPPLIES}\\${name.replace('/', '\\')}`, `${value}\n`);
}

function powerOfTwoSamples() {
  const monitor = createMonitor();
  try {
    return [monitor.sampleSync().power, monitor.sampleSync().power];
  } finally {
    monitor.close();
  }
}

test('the power status of a battery in each state, exactly as Wine derives it from Linux', () => {
  // The namespace's fixture, not the machine's supplies.
  assert.strictEqual(fs.readFileSync(`${SUPPLIES}\\BAT0\\charge_full`, 'utf8').trim(), '3000000');
  const cases = [
    {
      what: 'discharging, 1.26 of 3 Ah, drawing 1 A',
      files: { 'AC/online': 0, 'BAT0/status': 'Discharging', 'BAT0/charge_now': 1260000, 'BAT0/current_now': 1000000 },
      power: { onBattery: true, percent: 42, remainingSeconds: 4536, batteries: [] },
    },
    {
      what: 'charging on mains',
      files: { 'AC/online': 1, 'BAT0/status': 'Charging', 'BAT0/charge_now': 2400000, 'BAT0/current_now': 500000 },
      power: { onBattery: false, percent: 80, batteries: [] },
    },
    {
      what: 'full on mains',
      files: { 'AC/online': 1, 'BAT0/status': 'Full', 'BAT0/charge_now': 3000000, 'BAT0/current_now': 0 },
      power: { onBattery: false, percent: 100, batteries: [] },
    },
    {
      what: 'discharging without a current reading: no time left',
      files: { 'AC/online': 0, 'BAT0/status': 'Discharging', 'BAT0/charge_now': 1260000, 'BAT0/current_now': 0 },
      power: { onBattery: true, percent: 42, batteries: [] },
    },
  ];
  for (const c of cases) {
    lay(c.files);
    for (const power of powerOfTwoSamples()) assert.deepStrictEqual(power, c.power, c.what);
  }
});

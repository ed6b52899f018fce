// The figures of a sample's sensor parts, as the monitor gives them on a machine that has them
// (a laptop with two thermal zones, a GPU's sensor, a discharging battery, two processes on the
// GPU), for the live page's suites: added to a sample of sample_sequence.js by withSensors(), and
// left out to see the page without them. Each text the page writes of them follows from these.
'use strict';

const MiB = 2 ** 20;

const TEMPERATURES = [
  { name: 'ACPI\\ThermalZone\\TZ00', celsius: 47.85, source: 'thermalZone' },
  { name: 'ACPI\\ThermalZone\\CPUZ', celsius: 71, source: 'thermalZone' },
  { name: 'Test GPU 4000', celsius: 58, source: 'gpu' },
];

const POWER = {
  onBattery: true,
  percent: 63,
  remainingSeconds: 2 * 3600 + 5 * 60 + 9,
  batteries: [
    { name: 'BAT0', designCapacity: 56000, fullCapacity: 50120, remainingCapacity: 31576, rate: -12345, voltage: 11874 },
    // A second battery that says little: only what it says is shown.
    { name: 'BAT1', fullCapacity: 20000 },
  ],
};

// pid 1200 (busy-loop.exe) on two adapters, 388 (svchost.exe) on one; the rest use no GPU.
const GPU_PROCESSES = [
  { pid: 1200, adapter: 'Test GPU 4000', engineSeconds: 12.5, usage: 41.5, dedicatedBytes: 300 * MiB, sharedBytes: 20 * MiB },
  { pid: 1200, adapter: 'Basic Display', usage: 3, dedicatedBytes: 12 * MiB },
  { pid: 388, adapter: 'Test GPU 4000', engineSeconds: 0.5, usage: 0.25, sharedBytes: 1 * MiB },
];

// The page faults of a process, cumulative: from its pid, so that each differs.
const pageFaults = (pid) => pid * 10 + 7;

function withSensors(sample) {
  return {
    ...sample,
    processes: sample.processes.map((p) => ({ ...p, pageFaults: pageFaults(p.pid) })),
    temperatures: TEMPERATURES,
    power: POWER,
    gpuProcesses: GPU_PROCESSES,
  };
}

module.exports = { TEMPERATURES, POWER, GPU_PROCESSES, pageFaults, withSensors };

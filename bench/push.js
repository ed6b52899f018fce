// What `norvane push` costs at one sample a second, split into its steps: the monitor's sample
// (and the host and CPU records, read once), the instruments of the reading, their encoding as
// OTLP, and the queue; and what the queue holds for a minute of points. Run under Wine:
//   bash scripts/wine-node.sh --own-prefix -- bench/push.js [SAMPLES]
// It prints figures and asserts none (machines and loads differ).
'use strict';
const { startPush } = require('../npm/norvane/push.js');
const { createMonitor } = require('../npm/norvane/monitor.js');

const SAMPLES = Number(process.argv[2] || 30);
const cpuMs = (u) => (u.user + u.system) / 1000;

async function main() {
  const monitor = createMonitor();
  const sample = monitor.sample.bind(monitor);
  let sampling = 0;
  monitor.sample = async () => {
    const before = process.cpuUsage();
    try {
      return await sample();
    } finally {
      sampling += cpuMs(process.cpuUsage(before));
    }
  };
  // The floor: this process with a timer a second and nothing to do.
  {
    const before = process.cpuUsage();
    const wall = Date.now();
    const tick = setInterval(() => {}, 1000);
    await new Promise((resolve) => setTimeout(resolve, 10000));
    clearInterval(tick);
    console.log(`idle, a timer a second: ${(cpuMs(process.cpuUsage(before)) / ((Date.now() - wall) / 1000) / 10).toFixed(2)} % of a processor`);
  }
  let sent = [];
  // A receiver that takes everything at once, and one that never answers (an outage).
  const receivers = { answering: async (payloads) => { sent.push(payloads.length); return 'sent'; }, down: async () => { throw new Error('down'); } };
  for (const [name, send] of Object.entries(receivers)) {
    sampling = 0;
    sent = [];
    const push = startPush({ url: 'http://127.0.0.1:1/', interval: 1, monitor, send, grace: 0 });
    const before = process.cpuUsage();
    const wall = Date.now();
    await new Promise((resolve) => setTimeout(resolve, SAMPLES * 1000 - 500));
    const used = cpuMs(process.cpuUsage(before));
    const seconds = (Date.now() - wall) / 1000;
    const s = push.stats();
    await push.stop({ grace: 0 });
    console.log(`${name} receiver, ${s.samples} samples in ${seconds.toFixed(1)} s:`);
    console.log(`  node.exe processor time ${(used / seconds / 10).toFixed(2)} % of a processor; the monitor's samples ${(sampling / seconds / 10).toFixed(2)} %, the rest (instruments, encoding, queue, timers) ${((used - sampling) / seconds / 10).toFixed(2)} %`);
    if (name === 'down') {
      const perSample = s.queuedBytes / s.samples;
      console.log(`  queue: ${s.queuedPoints} points in ${s.queuedBytes} bytes, ${Math.round(s.queuedPoints / s.samples)} points and ${Math.round(perSample)} bytes a sample: ${(perSample * 60 / 1048576).toFixed(2)} MiB for 60 s`);
    }
  }
  monitor.close();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

// `norvane push URL`: pushes this machine's metrics to the receiver at URL until Ctrl+C (or
// SIGTERM, Ctrl+Break, the console's closing), then sends what is left within the grace time
// (push.js). It says when the receiver stops answering and when it answers again, once each, not
// at every retry.
'use strict';
const { startPush } = require('./push.js');
const { CommandError } = require('./cli_args.js');

async function pushCommand(options, io, api) {
  let failing = false;
  // A queue file that is not one of ours is refused before anything starts.
  let push;
  try {
    push = startPush({
      url: options.url,
      interval: options.interval,
      ...(options.id !== undefined && { id: options.id }),
      ...(options.queueFile !== undefined && { queueFile: options.queueFile }),
      grace: options.grace,
      api,
      ...(io.createMonitor && { monitor: io.createMonitor() }),
      onError(error) {
        if (failing) return;
        failing = true;
        io.stderr.write(`norvane: cannot push (${error && error.message}); points wait in the queue\n`);
      },
    });
  } catch (error) {
    throw new CommandError(error.message);
  }
  io.stdout.write(`norvane: pushing every ${options.interval} s to ${options.url}\n`);
  const watch = setInterval(() => {
    const s = push.stats();
    if (failing && !s.backingOff && s.queuedBatches === 0) {
      failing = false;
      io.stdout.write(`norvane: the receiver answers again; ${s.sent} points sent so far\n`);
    }
  }, 1000);
  // Windows gives Ctrl+C as SIGINT, Ctrl+Break as SIGBREAK and the console's closing as SIGHUP
  // (with a few seconds before the process is ended); SIGTERM comes only where there is one.
  const SIGNALS = ['SIGINT', 'SIGTERM', 'SIGBREAK', 'SIGHUP'];
  const signal = await new Promise((resolve) => {
    const stop = (name) => {
      for (const s of SIGNALS) process.removeListener(s, stop);
      resolve(name);
    };
    for (const s of SIGNALS) process.on(s, stop);
  });
  clearInterval(watch);
  io.stdout.write(`norvane: ${signal}, sending what is left (at most ${options.grace / 1000} s)\n`);
  const s = await push.stop();
  const kept = options.queueFile !== undefined && s.queuedPoints > 0;
  const lost = s.dropped + s.rejected + (kept ? 0 : s.queuedPoints);
  io.stdout.write(
    `norvane: stopped after ${s.samples} samples: ${s.sent} points sent, ${s.queuedPoints} not sent` +
      `${kept ? ` (kept in ${options.queueFile})` : ''}, ${s.dropped} dropped at the queue's bound, ${s.rejected} refused\n`,
  );
  return lost === 0 ? 0 : 1;
}

module.exports = { pushCommand };

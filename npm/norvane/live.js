// The live page of `norvane serve`: a page at / that shows what `norvane top` shows, refreshed
// every second, and the two endpoints it reads: /api/sample, one monitor sample as JSON shaped
// for the page, and /api/events, a stream of server-sent events with one such sample each
// interval. Every stream is fed by one sampling loop on one monitor of the page's own (the
// exporter's monitor is left to the scrapes, whose intervals it measures), so open pages cost the
// machine one reading an interval however many there are. `norvane serve` starts that loop with
// the server (start()) and keeps the chart's history from then on, so that a page opened later
// has its chart full at once; without start() the loop runs only while a stream is open, and no
// page costs nothing.
'use strict';
const { setTimeout: sleep } = require('node:timers/promises');
const { PAGE, PAGE_HEADERS } = require('./live_page.js');
const { SORTS } = require('./top_view.js');
const { chartPoint, HISTORY_POINTS } = require('./live_view.js');
const { createRing } = require('./history_ring.js');
const { send, sendText } = require('./http_send.js');

const LIVE_LIMITS = Object.freeze({
  // Milliseconds between the samples of the stream.
  interval: 1000,
  // Event streams open at once; one more is answered 503. A browser keeps one per open page.
  maxStreams: 16,
  // Bytes of earlier events an event stream may still have queued for its client when the next
  // one comes; beyond that the client is dropped rather than buffered for.
  maxBuffered: 256 * 1024,
  // Points of the charts kept and given to a page when it loads: 10 minutes at one a second. A
  // point is 8 numbers (live_view.js HISTORY_COLUMNS), so the whole history is some 60 KB.
  history: HISTORY_POINTS,
  // Processes a sample lists, the busiest first (as top sorts them); the page sorts and filters
  // these. Enough for every process of most machines, few enough for a small event.
  topProcesses: 1000,
  // Milliseconds the first sample of a new monitor waits after its baseline.
  firstSpan: 250,
});

const PATHS = new Set(['/', '/api/sample', '/api/events']);

// The sensor figures of a sample as the page shows them; each key only where the sample has it.
function sensorFigures(sample) {
  const out = {};
  if (sample.temperatures !== undefined) {
    out.temperatures = sample.temperatures.map((t) => ({ name: t.name, celsius: t.celsius, source: t.source }));
  }
  if (sample.power !== undefined) {
    const p = sample.power;
    out.power = {
      onBattery: p.onBattery,
      percent: p.percent,
      remainingSeconds: p.remainingSeconds,
      batteries: (p.batteries || []).map((b) => ({
        name: b.name,
        designCapacity: b.designCapacity,
        fullCapacity: b.fullCapacity,
        remainingCapacity: b.remainingCapacity,
        rate: b.rate,
        voltage: b.voltage,
      })),
    };
  }
  if (sample.gpuProcesses !== undefined) {
    out.gpuProcesses = sample.gpuProcesses.map((g) => ({
      pid: g.pid,
      adapter: g.adapter,
      usage: g.usage,
      dedicatedBytes: g.dedicatedBytes,
      sharedBytes: g.sharedBytes,
    }));
  }
  return out;
}

// The sample parts the page shows (norvane/monitor's names): the live loop's monitor reads only
// these.
const LIVE_PARTS = Object.freeze(['cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'gpuProcesses', 'temperatures', 'power']);

// One monitor sample as the page shows it: the figures top shows, the processes cut to the
// busiest `topProcesses`, and the sensor figures where the sample has them. Absent figures stay
// absent (JSON leaves them out).
function pageSample(sample, topProcesses = LIVE_LIMITS.topProcesses) {
  const processes = [...(sample.processes || [])].sort(SORTS.cpu.compare);
  const memory = sample.memory || {};
  const network = sample.network || {};
  return {
    time: sample.time,
    interval: sample.interval,
    cpu: {
      usage: sample.cpu && sample.cpu.usage,
      processors: ((sample.cpu && sample.cpu.processors) || []).map((p) => ({ cpu: p.cpu, usage: p.usage })),
    },
    memory: {
      total: memory.total,
      used: memory.used,
      available: memory.available,
      swapTotal: memory.swapTotal,
      swapUsed: memory.swapUsed,
    },
    volumes: (sample.volumes || []).map((v) => ({
      mount: v.mount,
      label: v.label,
      totalBytes: v.totalBytes,
      freeBytes: v.freeBytes,
      availableBytes: v.availableBytes,
    })),
    disks: (sample.disks || []).map((d) => ({
      name: d.name,
      readBytesPerSecond: d.readBytesPerSecond,
      writeBytesPerSecond: d.writeBytesPerSecond,
    })),
    interfaces: (sample.interfaces || []).map((n) => ({
      name: n.name,
      up: n.up,
      kind: n.kind,
      receivedBytesPerSecond: n.receivedBytesPerSecond,
      sentBytesPerSecond: n.sentBytesPerSecond,
    })),
    network: {
      interfaces: network.interfaces,
      receivedBytesPerSecond: network.receivedBytesPerSecond,
      sentBytesPerSecond: network.sentBytesPerSecond,
    },
    processCount: processes.length,
    processes: processes.slice(0, topProcesses).map((p) => ({
      pid: p.pid,
      name: p.name,
      cpuUsage: p.cpuUsage,
      workingSet: p.workingSet,
      threads: p.threads,
      handles: p.handles,
      readBytesPerSecond: p.readBytesPerSecond,
      writeBytesPerSecond: p.writeBytesPerSecond,
      pageFaults: p.pageFaults,
    })),
    ...sensorFigures(sample),
  };
}

// The page and its endpoints over monitors made by `createMonitor` (norvane/monitor's by
// default). `limits` replaces some of LIVE_LIMITS. Which Host names are answered is the server's
// rule, for every path (serve.js). handle() answers a GET or HEAD of one of PATHS; start() keeps
// the loop running from now on, streams or not; close() ends the streams and the loop and closes
// the monitor.
function createLive({ createMonitor, limits = {} } = {}) {
  const l = { ...LIVE_LIMITS, ...limits };
  const streams = new Set(); // responses of the open event streams
  const history = createRing(l.history);
  let monitor;
  let recording = false; // start() was called: the loop runs without streams too
  let latest; // { shaped, text, at }: the last sample taken
  let pending; // the sample being taken, shared by whoever asks meanwhile
  let timer; // the loop's next tick, while the loop runs
  let ticking = false;
  let closed = false;

  function take() {
    if (!pending) {
      pending = Promise.resolve()
        .then(async () => {
          if (!monitor) {
            // The monitor's baseline is taken as it is made; its first sample, a moment later,
            // would measure the load of that moment only.
            monitor = (createMonitor || require('./monitor.js').createMonitor)({ parts: LIVE_PARTS });
            await sleep(l.firstSpan);
          }
          if (closed) throw new Error('The server is stopping');
          return monitor.sample();
        })
        .then(
          (sample) => {
            pending = undefined;
            const shaped = pageSample(sample, l.topProcesses);
            latest = { shaped, text: JSON.stringify(shaped), at: Date.now() };
            history.push(chartPoint(shaped));
            return latest;
          },
          (error) => {
            pending = undefined;
            throw error;
          },
        );
    }
    return pending;
  }

  // The sample for /api/sample: while the loop runs, the loop's latest (asking for another would
  // shorten the loop's interval); otherwise the last one if it is younger than an interval, or a
  // new one.
  function current() {
    if (latest && (looping() || Date.now() - latest.at < l.interval)) return Promise.resolve(latest);
    return take();
  }

  // A client still holding more than maxBuffered bytes of the earlier events when the next one
  // comes does not read them: it is dropped.
  function write(response, text) {
    if (response.destroyed || response.writableEnded) return;
    if (response.writableLength > l.maxBuffered) {
      response.destroy();
      return;
    }
    response.write(text);
  }

  function broadcast(text) {
    for (const response of streams) write(response, text);
  }

  // Whether the loop is meant to run.
  function looping() {
    return recording || streams.size > 0;
  }

  function schedule() {
    if (closed || !looping() || timer !== undefined || ticking) return;
    // Samples an interval apart, counted from the last one, whoever took it.
    const wait = latest ? Math.max(0, latest.at + l.interval - Date.now()) : 0;
    timer = setTimeout(tick, wait);
  }

  function tick() {
    timer = undefined;
    ticking = true;
    take()
      .then(
        (taken) => broadcast(`data: ${taken.text}\n\n`),
        (error) => broadcast(`event: failure\ndata: ${JSON.stringify({ message: String(error && error.message) })}\n\n`),
      )
      .finally(() => {
        ticking = false;
        schedule();
      });
  }

  function stopLoop() {
    clearTimeout(timer);
    timer = undefined;
  }

  function openStream(request, response) {
    if (streams.size >= l.maxStreams) {
      sendText(request, response, 503, `Too many live streams (at most ${l.maxStreams}); try again later\n`, { 'Retry-After': '5' });
      return;
    }
    response.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      // A stream is never followed by another request on its connection; this way the connection
      // ends with the stream, also at shutdown.
      Connection: 'close',
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    streams.add(response);
    response.once('close', () => {
      streams.delete(response);
      if (!looping()) stopLoop();
    });
    // A page that loses its stream tries again after 2 s.
    write(response, 'retry: 2000\n\n');
    if (latest && Date.now() - latest.at < l.interval) write(response, `data: ${latest.text}\n\n`);
    schedule();
  }

  function handle(request, response, pathname) {
    if (closed) {
      sendText(request, response, 503, 'The server is stopping\n');
      return;
    }
    if (pathname === '/') {
      send(request, response, 200, PAGE, PAGE_HEADERS);
    } else if (pathname === '/api/sample') {
      current().then(
        (taken) => {
          const body = JSON.stringify({ ...taken.shaped, history: history.toArray() });
          send(request, response, 200, body, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
        },
        (error) => {
          const body = JSON.stringify({ error: String(error && error.message) });
          send(request, response, 500, body, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
        },
      );
    } else {
      openStream(request, response);
    }
  }

  function start() {
    if (closed || recording) return;
    recording = true;
    schedule();
  }

  function close() {
    if (closed) return;
    closed = true;
    stopLoop();
    for (const response of streams) response.end();
    streams.clear();
    const m = monitor;
    monitor = undefined;
    // A sample in flight finishes on its own monitor first.
    if (m) Promise.resolve(pending).then(() => m.close(), () => m.close());
  }

  // What is running, for the suites: open streams, whether the loop has a tick waiting or in
  // flight, a sample being taken, and the history's points.
  function state() {
    return { streams: streams.size, looping: timer !== undefined || ticking, sampling: pending !== undefined, recording, points: history.size };
  }

  return { handle, start, close, state, serves: (pathname) => PATHS.has(pathname) };
}

module.exports = { LIVE_LIMITS, LIVE_PARTS, PATHS, createLive, pageSample, chartPoint };

// Pushing this machine's metrics to a time-series receiver over OTLP/HTTP (protobuf), for
// machines that nothing can scrape (behind NAT, on the move):
//
//   const { startPush } = require('norvane/push');
//   const push = startPush({ url: 'http://receiver:8428/opentelemetry/v1/metrics', interval: 1, id: 'desk-12' });
//   ...
//   await push.stop();   // sends what is left, within the grace time
//
// Every interval one reading (one monitor sample, the host and CPU records read once) becomes the
// instruments of norvane/opentelemetry, each point stamped with the time the sample was taken,
// encoded once and queued (push_queue.js); the queue sends oldest first and keeps what the
// receiver did not take through an outage, up to its bound. The pusher's own figures go with
// every batch: samples taken, points dropped at the bound or refused, and what waits in the queue.
'use strict';
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const { createReading, readingOptions, optionError, checkOptionNames } = require('./metrics_reading.js');
const { sourcesOf } = require('./figures.js');
const { INSTRUMENT_DEFINITIONS, observations, PARTS } = require('./opentelemetry.js');
const { encodeResourceMetrics } = require('./otlp_encode.js');
const { createPushQueue, QUEUE_DEFAULTS } = require('./push_queue.js');
const { saveBatches, loadBatches } = require('./push_spool.js');

const OPTIONS = ['url', 'interval', 'id', 'attributes', 'maxQueueBytes', 'queueFile', 'grace', 'monitor', 'api', 'send', 'onError'];
const invalid = optionError('startPush');
const DEFAULT_INTERVAL = 10;
const DEFAULT_GRACE = 5000;
// While batches wait, the queue file is written this often (and at the end).
const SPOOL_INTERVAL = 10000;
// A request the receiver has not answered within this long is a failed one, tried again later.
const REQUEST_TIMEOUT = 10000;

// The pusher's own instruments, beside the machine's.
const OWN = [
  ['norvane.push.samples', 'counter', '{sample}', 'Samples this pusher has taken, this one included.'],
  ['norvane.push.dropped', 'counter', '{point}', 'Points this pusher dropped: the oldest, when its queue was full, and those the receiver refused.'],
  ['norvane.push.queue.size', 'updown', 'By', 'Bytes of points waiting in the queue for the receiver, when this sample was taken.'],
  ['norvane.push.queue.points', 'updown', '{point}', 'Points waiting in the queue for the receiver, when this sample was taken.'],
].map(([name, kind, unit, description]) => ({ name, kind, unit, description }));

function checkUrl(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    throw invalid(TypeError, '`url` must be the receiver\'s OTLP/HTTP metrics address, such as http://host:8428/opentelemetry/v1/metrics');
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
    throw invalid(TypeError, `\`url\` must be an http: or https: address, not ${parsed.protocol}`);
  }
  return parsed;
}

function checkOptions(options) {
  checkOptionNames(options, OPTIONS, invalid);
  const { url, interval = DEFAULT_INTERVAL, id, attributes = {}, maxQueueBytes = QUEUE_DEFAULTS.maxBytes, grace = DEFAULT_GRACE } = options;
  const settings = { ...readingOptions({ monitor: options.monitor, api: options.api }, invalid), interval, id, attributes, maxQueueBytes, grace };
  settings.url = options.send ? url : checkUrl(url);
  if (typeof interval !== 'number' || !(interval >= 0.1 && interval <= 2147483)) {
    throw invalid(RangeError, '`interval` must be a number of seconds, 0.1 to 2147483');
  }
  if (id !== undefined && (typeof id !== 'string' || id === '')) throw invalid(TypeError, '`id` must be a non-empty string');
  if (attributes === null || typeof attributes !== 'object' || Object.values(attributes).some((v) => typeof v !== 'string')) {
    throw invalid(TypeError, '`attributes` must be an object of strings');
  }
  if (!Number.isSafeInteger(maxQueueBytes) || maxQueueBytes < 1024) throw invalid(RangeError, '`maxQueueBytes` must be a whole number of bytes, at least 1024');
  if (typeof grace !== 'number' || !(grace >= 0 && grace <= 600000)) throw invalid(RangeError, '`grace` must be 0 to 600000 milliseconds');
  for (const f of ['send', 'onError']) {
    if (options[f] !== undefined && typeof options[f] !== 'function') throw invalid(TypeError, `\`${f}\` must be a function`);
  }
  if (options.queueFile !== undefined && (typeof options.queueFile !== 'string' || options.queueFile === '')) {
    throw invalid(TypeError, '`queueFile` must be the path of a file');
  }
  settings.queueFile = options.queueFile;
  settings.send = options.send;
  settings.onError = options.onError || (() => {});
  return settings;
}

// POSTs one request; 'sent' on 2xx, 'rejected' where the receiver will never take it (4xx other
// than timeouts and rate limits), a rejection for anything worth trying again.
// `abort()` ends the requests still out (at the end of the grace time).
function httpSender(url) {
  const transport = url.protocol === 'https:' ? https : http;
  const out = new Set();
  const sender = (payloads) =>
    new Promise((resolve, reject) => {
      const body = Buffer.concat(payloads);
      const request = transport.request(
        url,
        { method: 'POST', headers: { 'Content-Type': 'application/x-protobuf', 'Content-Length': body.length }, timeout: REQUEST_TIMEOUT },
        (response) => {
          const chunks = [];
          response.on('data', (c) => chunks.length < 16 && chunks.push(c));
          response.on('end', () => {
            const status = response.statusCode;
            if (status >= 200 && status < 300) return resolve('sent');
            const error = new Error(`the receiver answered ${status}: ${Buffer.concat(chunks).toString('utf8', 0, 300).trim()}`);
            error.code = 'ERR_NORVANE_PUSH_REFUSED';
            if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
              error.rejected = true;
              return reject(error);
            }
            return reject(error);
          });
          response.on('error', reject);
        },
      );
      out.add(request);
      request.on('close', () => out.delete(request));
      request.on('timeout', () => request.destroy(new Error(`the receiver did not answer within ${REQUEST_TIMEOUT} ms`)));
      request.on('error', reject);
      request.end(body);
    });
  sender.abort = () => {
    for (const request of out) request.destroy(new Error('the push stopped'));
  };
  return sender;
}

const INSTRUMENT_SOURCES = INSTRUMENT_DEFINITIONS.map((i) => sourcesOf(i.figure));
const NEEDED = new Set(INSTRUMENT_SOURCES.flat());

// The machine's instruments of one reading, as metrics of points stamped `time`.
function machineMetrics(answers, time) {
  return INSTRUMENT_DEFINITIONS.map((instrument, index) => {
    const sources = INSTRUMENT_SOURCES[index];
    const got = sources.map((s) => answers.get(s));
    let pairs = [];
    if (!got.some((a) => a.error)) {
      try {
        pairs = observations(instrument, Object.fromEntries(sources.map((s, i) => [s, got[i].value])));
      } catch {
        // A reading without the figures this instrument reads: no points this time.
      }
    }
    return { ...instrument, points: pairs.map(([value, attributes]) => ({ value, attributes, time })) };
  });
}

function startPush(options = {}) {
  const settings = checkOptions(options);
  // The push's own monitor reads only the sample parts its instruments show (no GPU adapters:
  // NVML and the GPU counters are the dearest of a sample's calls).
  const reading = createReading({ ...settings, parts: PARTS, deadline: Math.max(5000, settings.interval * 1000) });
  const report = (error) => {
    try {
      settings.onError(error);
    } catch {
      // A failing handler must not stop the pushing.
    }
  };
  const send = settings.send || httpSender(settings.url);
  const queue = createPushQueue({
    maxBytes: settings.maxQueueBytes,
    send: async (payloads) => {
      try {
        return (await send(payloads)) === 'rejected' ? 'rejected' : 'sent';
      } catch (error) {
        report(error);
        if (error && error.rejected) return 'rejected';
        throw error;
      }
    },
  });
  // What the previous run left, sent before anything of this one.
  if (settings.queueFile) for (const { payload, points } of loadBatches(settings.queueFile)) queue.add(payload, points);
  let spooled = settings.queueFile !== undefined && queue.stats().queuedBatches > 0;
  const spool = () => {
    if (!settings.queueFile) return;
    const waiting = queue.batches();
    if (waiting.length === 0 && !spooled) return;
    try {
      saveBatches(settings.queueFile, waiting);
      spooled = waiting.length > 0;
    } catch (error) {
      report(error);
    }
  };
  const spooling = settings.queueFile ? setInterval(spool, SPOOL_INTERVAL) : null;
  if (spooling) spooling.unref();
  const started = Date.now();
  const scope = { name: 'norvane', version: require('./package.json').version };
  let samples = 0;
  let stopped = false;
  let timer = null;
  let current = null;

  function resourceOf(answers) {
    const host = answers.get('host');
    const resource = { 'service.name': 'norvane', 'host.name': host && host.value ? host.value.hostName : os.hostname() };
    if (settings.id !== undefined) resource['host.id'] = settings.id;
    return { ...resource, ...settings.attributes };
  }

  async function takeSample() {
    const answers = await reading.read(NEEDED);
    const sample = answers.get('sample');
    if (sample.error) {
      report(sample.error);
      return;
    }
    samples += 1;
    const time = sample.value.time instanceof Date ? sample.value.time.getTime() : Date.now();
    const metrics = machineMetrics(answers, time);
    const q = queue.stats();
    const own = [samples, q.dropped + q.rejected, q.queuedBytes, q.queuedPoints];
    metrics.push(...OWN.map((m, i) => ({ ...m, points: [{ value: own[i], attributes: {}, time }] })));
    const points = metrics.reduce((sum, m) => sum + m.points.length, 0);
    queue.add(encodeResourceMetrics({ resource: resourceOf(answers), scope, metrics, start: started }), points);
  }

  // On the interval's grid from the start, so that a slow sample does not shift the later ones;
  // a sample still running when the next is due makes that one wait for it.
  function next(k) {
    const due = started + k * settings.interval * 1000;
    timer = setTimeout(async () => {
      timer = null;
      current = takeSample().catch(report);
      await current;
      current = null;
      if (!stopped) next(Math.max(k + 1, Math.floor((Date.now() - started) / (settings.interval * 1000)) + 1));
    }, Math.max(0, due - Date.now()));
  }
  next(0);

  return {
    // What has been taken, sent, dropped and is waiting: { samples, sent, dropped, rejected,
    // failures, queuedPoints, queuedBytes, queuedBatches, backingOff }.
    stats: () => ({ samples, ...queue.stats() }),
    // Sends what waits now, whatever the back-off; true when the queue is empty afterwards.
    flush: () => queue.attempt(),
    // Takes no more samples and sends what is left, trying again for up to `grace` milliseconds;
    // resolves with the final stats (queuedPoints: what could not be sent, kept in `queueFile`
    // when there is one).
    async stop({ grace = settings.grace } = {}) {
      if (stopped) return { samples, ...queue.stats() };
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (current) await current;
      const end = Date.now() + grace;
      while (queue.stats().queuedBatches > 0 && Date.now() < end) {
        const left = end - Date.now();
        const emptied = await Promise.race([queue.attempt(), new Promise((resolve) => setTimeout(resolve, left, false).unref())]);
        if (!emptied) await new Promise((resolve) => setTimeout(resolve, Math.min(500, Math.max(0, end - Date.now()))).unref());
      }
      await Promise.race([queue.close(), new Promise((resolve) => setTimeout(resolve, Math.max(0, end - Date.now())).unref())]);
      if (send.abort) send.abort();
      if (spooling) clearInterval(spooling);
      // What could not be sent waits in the file for the next start.
      spool();
      reading.close();
      return { samples, ...queue.stats() };
    },
  };
}

module.exports = { startPush, DEFAULT_INTERVAL, DEFAULT_GRACE };

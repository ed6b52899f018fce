// The push queue's batches in a file, so that what the receiver had not taken survives a restart
// of the pusher: written whole (to a file beside it, then renamed over it, so that a crash while
// writing leaves the previous one), read back at the next start. Each batch is a record: its
// points as a 32-bit count, its length as a 32-bit count, then its bytes (little-endian), after
// a header naming the format. A record cut short (a full disk) ends the reading: what came
// before it is kept.
'use strict';
const fs = require('node:fs');

const MAGIC = Buffer.from('norvane-push-queue 1\n');

// Writes `batches` ([{ payload, points }]) to `file`; with none, removes the file.
function saveBatches(file, batches) {
  if (batches.length === 0) {
    fs.rmSync(file, { force: true });
    return;
  }
  const parts = [MAGIC];
  for (const { payload, points } of batches) {
    const head = Buffer.alloc(8);
    head.writeUInt32LE(points, 0);
    head.writeUInt32LE(payload.length, 4);
    parts.push(head, payload);
  }
  const next = `${file}.new`;
  fs.writeFileSync(next, Buffer.concat(parts));
  fs.renameSync(next, file);
}

// The batches in `file`, oldest first; none when there is no file. A file of another format is
// an error (it is not ours to overwrite).
function loadBatches(file) {
  let data;
  try {
    data = fs.readFileSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return [];
    throw error;
  }
  if (!data.subarray(0, MAGIC.length).equals(MAGIC)) {
    const error = new Error(`${file} is not a queue file of norvane push`);
    error.code = 'ERR_NORVANE_INVALID_QUEUE_FILE';
    throw error;
  }
  const batches = [];
  let at = MAGIC.length;
  while (at + 8 <= data.length) {
    const points = data.readUInt32LE(at);
    const length = data.readUInt32LE(at + 4);
    if (at + 8 + length > data.length) break;
    batches.push({ points, payload: Buffer.from(data.subarray(at + 8, at + 8 + length)) });
    at += 8 + length;
  }
  return batches;
}

module.exports = { saveBatches, loadBatches };

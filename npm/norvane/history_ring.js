// A bounded history: the last `capacity` items pushed, oldest first. Used by the live page's
// server for its chart points (one a second, live.js), where a growing array spliced at the front
// would copy every point each second; here a push overwrites the oldest slot in place, so memory
// stays at `capacity` items however long the server runs.
'use strict';

function createRing(capacity) {
  if (!Number.isSafeInteger(capacity) || capacity < 1) {
    const error = new RangeError(`The capacity of a history must be a whole number of at least 1, not ${String(capacity)}`);
    error.code = 'ERR_NORVANE_INVALID_ARG';
    throw error;
  }
  const slots = new Array(capacity);
  let next = 0; // where the next push goes
  let size = 0;

  return {
    capacity,
    get size() {
      return size;
    },
    push(item) {
      slots[next] = item;
      next = (next + 1) % capacity;
      if (size < capacity) size += 1;
    },
    // The items, oldest first, as a new array.
    toArray() {
      const start = (next - size + capacity) % capacity;
      const out = new Array(size);
      for (let i = 0; i < size; i += 1) out[i] = slots[(start + i) % capacity];
      return out;
    },
    // The newest item, or undefined when empty.
    last() {
      return size === 0 ? undefined : slots[(next - 1 + capacity) % capacity];
    },
  };
}

module.exports = { createRing };

// The keys of `norvane top` from the bytes a terminal sends, as a pure function. A terminal sends
// more than keys: replies to queries (the size, asked with CSI 18 t, comes back as
// ESC [ 8 ; a ; b t), and escape sequences for keys and events. Each escape sequence is taken
// whole, so that none of its characters can reach the keys: readline's key reader takes only a
// part of a reply like ESC [ 8 ; 110 ; 30 t and hands the rest ("0;30t") out as typed text.
// Nothing here reads a clock: a sequence cut between two reads stays pending, and the caller
// says when it waits no longer (a lone Esc is told from the start of a sequence only by time).
'use strict';

const ESC = '\u001b';

// CSI finals and SS3 letters of the keys top uses; other sequences are read and dropped.
const FINAL_KEYS = { A: 'up', B: 'down', C: 'right', D: 'left', H: 'home', F: 'end', Z: 'tab' };
const TILDE_KEYS = { 1: 'home', 2: 'insert', 3: 'delete', 4: 'end', 5: 'pageup', 6: 'pagedown', 7: 'home', 8: 'end' };

// One key as readline describes it: { name, sequence, ctrl, meta, shift }.
function key(name, sequence, extra = {}) {
  return { name, sequence, ctrl: false, meta: false, shift: false, ...extra };
}

// A character that is no escape sequence.
function plainKey(ch, meta = false) {
  if (ch === '\r' || ch === '\n') return key('return', ch, { meta });
  if (ch === '\t') return key('tab', ch, { meta });
  if (ch === '\u007f' || ch === '\b') return key('backspace', ch, { meta });
  if (ch === ESC) return key('escape', ch, { meta });
  if (ch === ' ') return key('space', ch, { meta });
  const code = ch.codePointAt(0);
  if (code < 0x20) return key(String.fromCharCode(code + 0x60), ch, { ctrl: true, meta });
  if (/^[a-z0-9]$/.test(ch)) return key(ch, ch, { meta });
  if (/^[A-Z]$/.test(ch)) return key(ch.toLowerCase(), ch, { meta, shift: true });
  return key(undefined, ch, { meta });
}

// Where the escape sequence at `text[start]` (an ESC) ends: { end, key?, size? }, or undefined
// when the text ends before it does.
function sequenceAt(text, start) {
  const intro = text[start + 1];
  if (intro === undefined) return undefined;
  if (intro === '[') {
    // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E.
    let i = start + 2;
    while (i < text.length && text[i] >= '0' && text[i] <= '?') i += 1;
    while (i < text.length && text[i] >= ' ' && text[i] <= '/') i += 1;
    if (i >= text.length) return undefined;
    const final = text[i];
    const params = text.slice(start + 2, i);
    const sequence = text.slice(start, i + 1);
    if (final < '@' || final > '~') return { end: i }; // malformed: dropped up to the odd byte
    const size = final === 't' && /^8;(\d+);(\d+)$/.exec(params);
    if (size) return { end: i + 1, size: [Number(size[1]), Number(size[2])] };
    const [first, modifier] = params.split(';');
    const extra = modifier ? { ctrl: ((Number(modifier) - 1) & 4) !== 0, meta: ((Number(modifier) - 1) & 2) !== 0 } : {};
    if (final === '~' && TILDE_KEYS[first]) return { end: i + 1, key: key(TILDE_KEYS[first], sequence, extra) };
    if (FINAL_KEYS[final] && !/[<=>?]/.test(params)) return { end: i + 1, key: key(FINAL_KEYS[final], sequence, extra) };
    return { end: i + 1 };
  }
  if (intro === 'O') {
    // SS3: one letter (arrows, Home, End and F1-F4 in application mode).
    const letter = text[start + 2];
    if (letter === undefined) return undefined;
    return { end: start + 3, ...(FINAL_KEYS[letter] && { key: key(FINAL_KEYS[letter], text.slice(start, start + 3)) }) };
  }
  if (intro === ']' || intro === 'P' || intro === '_' || intro === '^') {
    // OSC, DCS, APC, PM: a string up to BEL or ESC \ (string terminator).
    for (let i = start + 2; i < text.length; i += 1) {
      if (text[i] === '\u0007') return { end: i + 1 };
      if (text[i] === ESC) {
        if (i + 1 >= text.length) return undefined;
        if (text[i + 1] === '\\') return { end: i + 2 };
      }
    }
    return undefined;
  }
  // ESC and one character: that character with Alt (Esc Esc: Esc, then what follows).
  if (intro === ESC) return { end: start + 1, key: key('escape', ESC) };
  const ch = String.fromCodePoint(text.codePointAt(start + 1));
  return { end: start + 1 + ch.length, key: plainKey(ch, true) };
}

// The keys and size replies in `pending + chunk`: { keys, sizes: [[a, b], ...], pending }, the
// pending text being a sequence not yet complete. With `flush`, nothing is left pending: a lone
// ESC is the Esc key, an unfinished sequence is dropped.
function readKeys(pending, chunk, { flush = false } = {}) {
  const text = pending + chunk;
  const keys = [];
  const sizes = [];
  let i = 0;
  while (i < text.length) {
    if (text[i] !== ESC) {
      const ch = String.fromCodePoint(text.codePointAt(i));
      keys.push(plainKey(ch));
      i += ch.length;
      continue;
    }
    const found = sequenceAt(text, i);
    if (!found) {
      if (!flush) return { keys, sizes, pending: text.slice(i) };
      if (i + 1 === text.length) keys.push(key('escape', ESC));
      break;
    }
    if (found.key) keys.push(found.key);
    if (found.size) sizes.push(found.size);
    i = found.end;
  }
  return { keys, sizes, pending: '' };
}

module.exports = { readKeys };

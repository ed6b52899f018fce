// How the command writes figures for people, shared by the report (report.js), `norvane top`
// (top_view.js) and the live page (live_page.js, which puts these functions' source into its
// script), so that the three write a figure alike: sizes in binary units, percentages, durations,
// times, the load level a percentage is coloured by, and the style of a terminal. Text is styled
// by util.styleText where it exists (Node 20.12 and 21.7 onwards); on older versions a few ANSI
// sequences of our own do the same. Either way colour is used only on a terminal that can show it
// and never when NO_COLOR is set.
'use strict';
const util = require('node:util');

const ANSI = {
  bold: [1, 22],
  dim: [2, 22],
  inverse: [7, 27],
  red: [31, 39],
  green: [32, 39],
  yellow: [33, 39],
  cyan: [36, 39],
};

// Colour on a terminal that can show it (not TERM=dumb), unless NO_COLOR is set.
function makeStyle(stream, env) {
  const terminal = Boolean(stream && stream.isTTY);
  const capable = !(stream && typeof stream.hasColors === 'function') || stream.hasColors(env);
  const colour = terminal && capable && !env.NO_COLOR;
  if (!colour) return (format, text) => text;
  if (typeof util.styleText === 'function') {
    // We have already decided; newer Node versions would look at process.stdout and NO_COLOR again.
    return (format, text) => util.styleText(format, text, { validateStream: false });
  }
  return (format, text) => `\u001b[${ANSI[format][0]}m${text}\u001b[${ANSI[format][1]}m`;
}

const BYTE_UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'];

function humanBytes(bytes) {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const decimals = unit === 0 || Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2;
  return `${Number(value.toFixed(decimals))} ${BYTE_UNITS[unit]}`;
}

function humanDuration(seconds) {
  const parts = [];
  let rest = Math.max(0, Math.floor(seconds));
  for (const [unit, size] of [
    ['d', 86400],
    ['h', 3600],
    ['min', 60],
  ]) {
    if (rest >= size || parts.length > 0) {
      parts.push(`${Math.floor(rest / size)} ${unit}`);
      rest %= size;
    }
  }
  parts.push(`${rest} s`);
  // Three figures are enough to read: "3 d 4 h 5 min", "5 min 12 s".
  return parts.slice(0, 3).join(' ');
}

function isoSeconds(date) {
  return `${date.toISOString().slice(0, 19).replace('T', ' ')} UTC`;
}

function percentText(percent) {
  return `${Number.isInteger(percent) ? percent : Number(percent.toFixed(1))} %`;
}

// How loaded a percentage reads: high from 90 %, mid from 70 %, low below. The page colours by
// these names; a terminal by LEVEL_COLOURS.
function loadLevel(percent) {
  return percent >= 90 ? 'high' : percent >= 70 ? 'mid' : 'low';
}

const LEVEL_COLOURS = { high: 'red', mid: 'yellow', low: 'green' };

function levelColour(percent) {
  return LEVEL_COLOURS[loadLevel(percent)];
}

module.exports = { makeStyle, BYTE_UNITS, humanBytes, humanDuration, isoSeconds, percentText, loadLevel, levelColour };

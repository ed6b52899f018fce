// A machine with more than 64 logical processors has several processor groups, and Windows numbers
// a processor 64 a group whatever the group's size: two groups of 64 and 8 are processors 0-63 and
// 64-71. The metrics, `norvane top` and the live page all count the monitor's processors, each
// once, by that number.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { PACKAGE_DIR } = require('./cli_support.js');
const standin = require('./sample_sequence.js');

const { figures } = require(path.join(PACKAGE_DIR, 'figures.js'));
const { renderTop, initialView } = require(path.join(PACKAGE_DIR, 'top_view.js'));
const { pageSample } = require(path.join(PACKAGE_DIR, 'live.js'));

test('several processor groups: every processor once, by its group number, in the metrics, top and the page', () => {
  const cases = [
    { groups: [64, 8], numbers: [...Array(72).keys()] },
    { groups: [36, 36, 36, 36], numbers: [0, 1, 2, 3].flatMap((g) => Array.from({ length: 36 }, (_, n) => g * 64 + n)) },
  ];
  for (const c of cases) {
    const what = `groups of ${c.groups.join(', ')}`;
    const sample = standin.sampleAt(1, { groups: c.groups });
    const count = c.numbers.length;
    assert.deepStrictEqual(sample.cpu.processors.map((p) => p.cpu), c.numbers, what);

    assert.deepStrictEqual(figures('logicalProcessors', { sample }).map((f) => f.value), [count], what);
    for (const name of ['cpuSeconds', 'cpuShare']) {
      const cpus = new Set(figures(name, { sample }).map((f) => f.labels.cpu));
      assert.deepStrictEqual([...cpus], c.numbers, `${what}: ${name}`);
    }

    const { lines } = renderTop(sample, initialView(), { columns: 200, rows: 60 });
    assert.ok(lines.some((l) => l.includes(`${count} logical processors`)), `${what}:\n${lines.join('\n')}`);
    const cells = lines.flatMap((l) => [...l.matchAll(/(\d+) \[[#.]+\]/g)].map((m) => Number(m[1])));
    assert.deepStrictEqual(cells.sort((a, b) => a - b), c.numbers, what);

    assert.deepStrictEqual(pageSample(sample).cpu.processors.map((p) => p.cpu), c.numbers, what);
  }
});

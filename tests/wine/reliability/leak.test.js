// No function leaks memory or handles: the short leak run (leak.js; `npm run soak` runs the full
// one). Every function, and its Promise form, in a node.exe of its own, all at once, beside the bare WMI loop and a
// fixture that leaks on purpose, which shows in every run that the figures catch a leak.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const leak = require('./leak.js');

test('memory and handles stay flat over many calls of every function', async (t) => {
  const result = await leak.measure({ names: [...leak.FUNCTIONS, ...leak.MONITOR_CALLS, ...leak.PROMISE_FUNCTIONS, 'leakOnPurpose'] });
  for (const line of leak.table(result).split('\n')) t.diagnostic(line);
  const byName = new Map(result.functions.map((f) => [f.name, f]));

  await t.test('the bare WMI loop read the video controller, so its growth is a baseline', () => {
    assert.ok(result.wmi.rows >= 1, `rows ${result.wmi.rows}`);
  });
  await t.test(`a leak of 1 KiB and one handle per call fails ${leak.HEAP_EXACT ? 'both bounds' : 'the handle bound, and the heap shows it (Wine 10: heap not bounded)'}`, () => {
    const leaky = byName.get('leakOnPurpose');
    assert.strictEqual(leaky.reasons.length, leak.HEAP_EXACT ? 2 : 1, leaky.reasons.join('; '));
    assert.ok(leaky.heap >= 900 * 1024, `heap ${leaky.heap} B per 1,000 calls`);
    // One handle per call, counted up to the last sample or the one before it.
    const span = leaky.end.calls - leaky.start.calls;
    assert.ok(leaky.handles >= 0.8 * span && leaky.handles <= span, `${leaky.handles} of ${span}`);
  });
  for (const name of [...leak.FUNCTIONS, ...leak.MONITOR_CALLS, ...leak.PROMISE_FUNCTIONS]) {
    await t.test(name, () => {
      assert.deepStrictEqual(byName.get(name).reasons, []);
    });
  }
});

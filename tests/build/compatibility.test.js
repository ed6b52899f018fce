// The package promises the Node.js lines that the suites prove, and no other: the lines are
// written once, in scripts/wine_env.sh (the node.exe versions each Wine runs the package's suites
// in); the manifest's engines field and the package README's compatibility section must name
// exactly those.
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');
const lines = (wine) =>
  execFileSync('bash', ['-c', `source scripts/wine_env.sh && node_lines ${wine}`], { cwd: ROOT, encoding: 'utf8' })
    .trim()
    .split(' ');
const PROVEN = { 8: lines(8), 10: lines(10) };
const majors = [...new Set([...PROVEN[8], ...PROVEN[10]].map((v) => Number(v.split('.')[0])))].sort((a, b) => a - b);

test('engines names exactly the proven lines', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(ROOT, 'npm', 'norvane', 'package.json'), 'utf8'));
  assert.strictEqual(manifest.engines.node, majors.map((m) => `^${m}`).join(' || '));
});

test("the package README's compatibility section names every proven node.exe and its Wine, and no other version", () => {
  const readme = fs.readFileSync(path.join(ROOT, 'npm', 'norvane', 'README.md'), 'utf8');
  const section = /\n## Compatibility\n([\s\S]*?)\n## /.exec(readme)[1];
  for (const wine of [8, 10]) {
    const sentence = new RegExp(`in\\s+node\\.exe\\s+([0-9.,\\sand]+?)\\s+under\\s+Wine\\s+${wine}\\b`).exec(section);
    assert.ok(sentence, `no "in node.exe ... under Wine ${wine}" in: ${section}`);
    assert.deepStrictEqual(sentence[1].match(/\d+\.\d+\.\d+/g), PROVEN[wine]);
  }
  const named = [...new Set(section.match(/\b\d+\.\d+\.\d+\b/g))].sort();
  assert.deepStrictEqual(named, [...new Set([...PROVEN[8], ...PROVEN[10]])].sort());
  assert.match(section.replace(/\s+/g, ' '), new RegExp(`Node\\.js ${majors.slice(0, -1).join(', ')} and ${majors.at(-1)}\\b`));
});

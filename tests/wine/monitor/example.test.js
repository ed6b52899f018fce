// The monitor's example in the package's README (a one-second loop printing the five busiest
// processes until Ctrl+C), taken from the README as it stands and run as a user would run it:
// `node top5.mjs` in a folder where the package is installed, ended by a SIGINT.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { PACKAGE_DIR } = require('./monitor_support.js');

// The code block that follows the line naming top5.mjs.
function readmeExample() {
  const readme = fs.readFileSync(path.join(PACKAGE_DIR, 'README.md'), 'utf8');
  const match = /\(`top5\.mjs`\):\n\n```js\n([\s\S]*?)\n```/.exec(readme);
  assert.ok(match, 'the README shows top5.mjs');
  return match[1];
}

test("the README's one-second loop prints the load and the five busiest processes, and ends on Ctrl+C", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-example-'));
  let child;
  try {
    fs.cpSync(PACKAGE_DIR, path.join(dir, 'node_modules', 'norvane'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'top5.mjs'), readmeExample());
    // Ctrl+C, as the process sees it: SIGINT after about three samples. (A console control event
    // cannot be sent to one child alone here; the handler the example installs is what it tests.)
    fs.writeFileSync(path.join(dir, 'ctrl_c.cjs'), "setTimeout(() => process.emit('SIGINT'), 3500);\n");
    const out = path.join(dir, 'out.txt');
    const fd = fs.openSync(out, 'w');
    child = spawn(process.execPath, ['-r', './ctrl_c.cjs', 'top5.mjs'], { cwd: dir, stdio: ['ignore', fd, fd], windowsHide: true });
    fs.closeSync(fd);
    const code = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the example did not end after its SIGINT')), 60000);
      child.once('exit', (c) => {
        clearTimeout(timer);
        resolve(c);
      });
    });
    const text = fs.readFileSync(out, 'utf8');
    assert.strictEqual(code, 0, text);
    const lines = text.trimEnd().split(/\r?\n/);
    const heads = lines.filter((l) => /^\S.*  CPU \d+\.\d %$/.test(l));
    assert.ok(heads.length >= 2, text);
    for (const l of lines) {
      if (!heads.includes(l)) assert.match(l, /^ +\d+ +\d+\.\d %  \S/, 'a process line');
    }
    // Each sample: the load, then five processes (this machine runs more than five).
    assert.strictEqual(lines.length, heads.length * 6, text);
  } finally {
    if (child && child.exitCode === null) child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// require('norvane'): the binary's nine functions as it defines them, and the errors a user meets
// when the package cannot work here (another platform, a missing or damaged binary).
'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { addonPath } = require('../support.js');
const { PACKAGE_DIR, NAMES } = require('./package_support.js');

const ENTRY_FILES = ['index.js', 'binary.js'];

// A copy of the package's entry in a folder of its own, with `binary` as its binary's content
// (undefined: no binary at all); returns the entry's path.
function packageCopy(binary) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-entry-'));
  for (const f of ENTRY_FILES) fs.copyFileSync(path.join(PACKAGE_DIR, f), path.join(dir, f));
  if (binary !== undefined) {
    fs.mkdirSync(path.join(dir, 'prebuilds', 'win32-x64'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'prebuilds', 'win32-x64', 'norvane.node'), binary);
  }
  return dir;
}

test('the entry gives the nine functions in the binary\'s order, each by its name', () => {
  const norvane = require(PACKAGE_DIR);
  assert.deepStrictEqual(Object.keys(norvane), NAMES);
  for (const name of NAMES) assert.strictEqual(norvane[name].name, name);
  assert.strictEqual(norvane.getHostInfo().osName, 'Windows');
});

// binary.js writes the nine names out for the JavaScript side (the Promise API, the command); the
// binaries make theirs from one list in the C++ sources. The two lists must not drift apart.
test('binary.js names the binary\'s exports, and the extension\'s promises, in their order', () => {
  const { FUNCTION_NAMES, BINARY_PATH, EXTENSION_PATH } = require(path.join(PACKAGE_DIR, 'binary.js'));
  assert.deepStrictEqual(FUNCTION_NAMES, Object.keys(require(BINARY_PATH)));
  assert.deepStrictEqual(FUNCTION_NAMES, Object.keys(require(EXTENSION_PATH).promises));
});

test('the entry loads the stripped binary, not the build tree\'s', () => {
  const norvane = require(PACKAGE_DIR);
  assert.notStrictEqual(norvane, require(addonPath));
  const stripped = fs.statSync(path.join(PACKAGE_DIR, 'prebuilds', 'win32-x64', 'norvane.node')).size;
  assert.ok(stripped < fs.statSync(addonPath).size / 4, `stripped binary is ${stripped} bytes`);
});

describe('another platform or architecture: an error naming what was found and what is supported', () => {
  const cases = [
    ['linux', 'x64'],
    ['darwin', 'arm64'],
    ['win32', 'arm64'],
    ['win32', 'ia32'],
  ];
  for (const [platform, arch] of cases) {
    test(`${platform}-${arch}`, (t) => {
      // The binary is there and loadable: the platform is refused before it is touched.
      const dir = packageCopy(fs.readFileSync(path.join(PACKAGE_DIR, 'prebuilds', 'win32-x64', 'norvane.node')));
      const saved = { platform: process.platform, arch: process.arch };
      Object.defineProperty(process, 'platform', { value: platform, configurable: true });
      Object.defineProperty(process, 'arch', { value: arch, configurable: true });
      t.after(() => {
        Object.defineProperty(process, 'platform', { value: saved.platform, configurable: true });
        Object.defineProperty(process, 'arch', { value: saved.arch, configurable: true });
        fs.rmSync(dir, { recursive: true, force: true });
      });
      assert.throws(
        () => require(dir),
        (e) =>
          e instanceof Error &&
          e.code === 'ERR_NORVANE_UNSUPPORTED_PLATFORM' &&
          e.message.includes(`${platform}-${arch}`) &&
          e.message.includes('win32-x64') &&
          e.message.includes('Windows'),
      );
    });
  }
});

describe('a binary that cannot be used: an error naming the file', () => {
  const cases = [
    { what: 'missing', binary: undefined, code: 'ERR_NORVANE_BINARY_MISSING' },
    { what: 'not a DLL', binary: 'this is not a Windows binary', code: 'ERR_NORVANE_BINARY_UNLOADABLE' },
    { what: 'empty', binary: '', code: 'ERR_NORVANE_BINARY_UNLOADABLE' },
  ];
  for (const { what, binary, code } of cases) {
    test(what, (t) => {
      const dir = packageCopy(binary);
      t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
      const file = path.join(dir, 'prebuilds', 'win32-x64', 'norvane.node');
      assert.throws(
        () => require(dir),
        (e) => e instanceof Error && e.code === code && e.message.includes(file),
      );
    });
  }
});

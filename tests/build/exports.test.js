// The shipped .node files (the nine functions, and the extension beside them) must load in any Node-API host and need nothing beyond Windows itself:
// exactly one export, the module entry, and imports from Windows system DLLs only (nothing from
// the host executable, no MinGW runtime DLL). Checked on the build's binary and on the stripped
// copy in the package folder (scripts/package.sh stage), which is what users install.
const { test, describe } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const buildRoot = process.env.NORVANE_BUILD_ROOT || path.join(__dirname, '../../build');
const prebuilds = path.join(__dirname, '../../npm/norvane/prebuilds/win32-x64');
const BINARIES = [
  { name: 'norvane', built: path.join(buildRoot, 'win64/norvane_node/norvane.node') },
  { name: 'norvane_ext', built: path.join(buildRoot, 'win64/norvane_ext/norvane_ext.node') },
];

const SYSTEM_DLLS = new Set([
  'kernel32.dll', 'advapi32.dll', 'msvcrt.dll', 'psapi.dll', 'powrprof.dll', 'iphlpapi.dll',
  'pdh.dll', 'ole32.dll', 'oleaut32.dll', 'shell32.dll', 'user32.dll', 'ws2_32.dll', 'ntdll.dll',
  'api-ms-win-crt-runtime-l1-1-0.dll', 'bcrypt.dll', 'setupapi.dll',
]);

for (const { name, built } of BINARIES) {
  const packaged = path.join(prebuilds, `${name}.node`);
  for (const [what, addon] of [[`the built ${name}`, built], [`the packaged, stripped ${name}`, packaged]]) {
    describe(what, () => {
      const dump = execFileSync('x86_64-w64-mingw32-objdump', ['-p', addon], { encoding: 'utf8' });

      test('the only exported symbol is napi_register_module_v1', () => {
        const table = dump.split('[Ordinal/Name Pointer] Table')[1];
        assert.ok(table, 'the addon has an export table');
        const names = [...table.split('\n\n')[0].matchAll(/^\s+\[\s*\d+\]\s+(\S+)/gm)].map((m) => m[1]);
        assert.deepStrictEqual(names, ['napi_register_module_v1']);
      });

      test('imports come from Windows system DLLs only', () => {
        const dlls = [...dump.matchAll(/DLL Name: (\S+)/g)].map((m) => m[1].toLowerCase());
        assert.ok(dlls.includes('kernel32.dll'));
        for (const dll of dlls) {
          assert.ok(SYSTEM_DLLS.has(dll), `unexpected import from ${dll}`);
        }
        assert.ok(!dlls.some((d) => d.startsWith('node') || d.startsWith('libnode')), 'no host import');
        assert.ok(!dlls.some((d) => /^lib(gcc|stdc\+\+|winpthread)/.test(d)), 'no MinGW runtime DLL');
      });
    });
  }

  test(`the packaged ${name} carries no debug information, only the link to its debug file in build/`, () => {
    const headers = execFileSync('x86_64-w64-mingw32-objdump', ['-h', packaged], { encoding: 'utf8' });
    const sections = [...headers.matchAll(/^\s*\d+\s+(\S+)/gm)].map((m) => m[1]);
    assert.ok(sections.includes('.text'));
    assert.deepStrictEqual(sections.filter((s) => s.startsWith('.debug')), []);
    // The section's bytes from objdump's hex listing: the file name, NUL padding, a CRC-32.
    const hex = execFileSync('x86_64-w64-mingw32-objdump', ['-s', '-j', '.gnu_debuglink', packaged], {
      encoding: 'utf8',
    });
    const words = [...hex.matchAll(/^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?)+)/gm)].map((m) => m[1].replace(/ /g, ''));
    const link = Buffer.from(words.join(''), 'hex');
    assert.strictEqual(link.subarray(0, link.indexOf(0)).toString(), `${name}.node.debug`);
    const debugFile = path.join(buildRoot, `package/${name}.node.debug`);
    const debugHeaders = execFileSync('x86_64-w64-mingw32-objdump', ['-h', debugFile], { encoding: 'utf8' });
    assert.match(debugHeaders, /\.debug_info/, 'the debug file holds the debug information');
    assert.ok(fs.statSync(packaged).size < fs.statSync(built).size / 4);
  });
}

// The shipped .node must load in any Node-API host and need nothing beyond Windows itself:
// exactly one export, the module entry, and imports from Windows system DLLs only (nothing from
// the host executable, no MinGW runtime DLL).
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const buildRoot = process.env.NORVANE_BUILD_ROOT || path.join(__dirname, '../../build');
const addon = path.join(buildRoot, 'win64/norvane_node/norvane_node.node');
const dump = execFileSync('x86_64-w64-mingw32-objdump', ['-p', addon], { encoding: 'utf8' });

const SYSTEM_DLLS = new Set([
  'kernel32.dll', 'advapi32.dll', 'msvcrt.dll', 'psapi.dll', 'powrprof.dll', 'iphlpapi.dll',
  'pdh.dll', 'ole32.dll', 'oleaut32.dll', 'shell32.dll', 'user32.dll', 'ws2_32.dll', 'ntdll.dll',
  'api-ms-win-crt-runtime-l1-1-0.dll', 'bcrypt.dll',
]);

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

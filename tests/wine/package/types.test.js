// The package's types against what it really does: the property names of every record interface
// in index.d.ts, in order, against the keys of the records the binary returns; the functions of
// both entries in the binary's order; a typed usage file compiled strictly, with its wrong uses
// refused; and, under each module resolution, TypeScript finding the declarations of the very
// file Node loads. TypeScript (the root's pinned development dependency) runs in node.exe here.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { pathToFileURL, fileURLToPath } = require('node:url');
const { ROOT, fixturesDir } = require('../support.js');
const { PACKAGE_DIR, NAMES } = require('./package_support.js');

const ts = require(path.join(ROOT, 'node_modules', 'typescript'));
const norvane = require(PACKAGE_DIR);

function declarations(file) {
  const text = fs.readFileSync(path.join(PACKAGE_DIR, file), 'utf8');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const interfaces = new Map();
  const functions = [];
  for (const statement of source.statements) {
    if (ts.isInterfaceDeclaration(statement)) {
      interfaces.set(
        statement.name.text,
        statement.members.filter(ts.isPropertySignature).map((m) => ({ name: m.name.text, optional: !!m.questionToken })),
      );
    } else if (ts.isFunctionDeclaration(statement)) {
      functions.push({ name: statement.name.text, returns: statement.type.getText(source) });
    }
  }
  return { interfaces, functions };
}

describe('the declarations do not drift from the records', () => {
  const { interfaces, functions } = declarations('index.d.ts');
  const network = norvane.getNetworkInfo();
  const disk = norvane.getDiskInfo();
  const gpu = norvane.getGpuInfo();
  // Wine lists no network interface (their link speeds are 0) and has no swap: fixture addons
  // carry fixed records of those kinds through the binding's own copy into the JavaScript form.
  const networkForm = require(path.join(fixturesDir, 'disks_network', 'network_form_fixture.node')).networkList();
  const memoryForm = require(path.join(fixturesDir, 'host_processor', 'memory_process_form_fixture.node'));
  // Each interface with the records it describes, from the binary under Wine.
  const samples = {
    HostInfo: [norvane.getHostInfo()],
    IpInfo: [...network, ...networkForm].flatMap((n) => n.ipInfo),
    NetworkInfo: [...network, norvane.getCurrentNetwork(), ...networkForm],
    ProcessInfo: [norvane.getCurrentProcessInfo(), norvane.getProcessInfo(4000000000)],
    CpuInfo: [norvane.getCpuInfo()],
    MemoryInfo: [norvane.getMemoryInfo(), memoryForm.memoryRecord()],
    DiskItem: disk.disks,
    DiskInfo: [disk],
    GpuInfo: gpu === null ? [] : [gpu],
  };

  test('every interface has records to compare with, and every record kind an interface', () => {
    assert.deepStrictEqual([...interfaces.keys()].sort(), Object.keys(samples).sort());
    for (const [name, records] of Object.entries(samples)) assert.ok(records.length > 0, `records for ${name}`);
  });

  for (const [name, records] of Object.entries(samples)) {
    test(name, () => {
      const properties = interfaces.get(name);
      assert.ok(properties, `index.d.ts declares ${name}`);
      for (const record of records) {
        const keys = Object.keys(record);
        // In order; an optional property may be missing, a required one never.
        assert.deepStrictEqual(keys, properties.map((p) => p.name).filter((p) => keys.includes(p)));
        for (const p of properties) if (!p.optional) assert.ok(keys.includes(p.name), `${name}.${p.name} present`);
        for (const p of properties) {
          if (keys.includes(p.name) && p.name !== 'bootTime' && !Array.isArray(record[p.name])) {
            assert.ok(['string', 'number'].includes(typeof record[p.name]), `${name}.${p.name}`);
          }
        }
      }
    });
  }

  test('the optional properties are exactly those that records leave out', () => {
    const optional = (name) => interfaces.get(name).filter((p) => p.optional).map((p) => p.name);
    for (const name of interfaces.keys()) {
      if (name !== 'ProcessInfo' && name !== 'MemoryInfo') assert.deepStrictEqual(optional(name), [], name);
    }
    const unknown = norvane.getProcessInfo(4000000000);
    assert.deepStrictEqual(optional('ProcessInfo'), ['cpuUsage', 'memoryUsage']);
    for (const p of optional('ProcessInfo')) assert.ok(!(p in unknown) && p in norvane.getCurrentProcessInfo(), p);
    const withSwap = memoryForm.memoryRecord();
    const withoutSwap = memoryForm.memoryRecordWithoutSwap();
    assert.deepStrictEqual(optional('MemoryInfo'), ['swapTotal', 'swapUsed', 'swapFree', 'swapUsage']);
    for (const p of optional('MemoryInfo')) assert.ok(p in withSwap && !(p in withoutSwap), p);
  });

  test('both entries declare the nine functions in the binary\'s order, the Promise form of each record', () => {
    const promised = declarations('promises.d.ts').functions.filter((f) => NAMES.includes(f.name));
    assert.deepStrictEqual(functions.map((f) => f.name), NAMES);
    assert.deepStrictEqual(promised.map((f) => f.name), NAMES);
    assert.deepStrictEqual(Object.keys(norvane), NAMES);
    promised.forEach((f, i) => assert.strictEqual(f.returns, `Promise<${functions[i].returns}>`, f.name));
  });
});

// A consumer project in a folder of its own, with the package's declarations and entries where
// an installed package would have them.
let consumer;
before(() => {
  consumer = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-types-'));
  const target = path.join(consumer, 'node_modules', 'norvane');
  fs.mkdirSync(target, { recursive: true });
  const manifest = JSON.parse(fs.readFileSync(path.join(PACKAGE_DIR, 'package.json'), 'utf8'));
  for (const file of [...manifest.files, 'package.json']) {
    fs.mkdirSync(path.dirname(path.join(target, file)), { recursive: true });
    fs.copyFileSync(path.join(PACKAGE_DIR, file), path.join(target, file));
  }
  fs.writeFileSync(path.join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true }));
  for (const file of ['usage.ts', 'usage.mts']) {
    fs.copyFileSync(path.join(__dirname, 'types', file), path.join(consumer, file));
  }
});
after(() => fs.rmSync(consumer, { recursive: true, force: true }));

const RESOLUTIONS = {
  node10: { module: ts.ModuleKind.CommonJS, moduleResolution: ts.ModuleResolutionKind.Node10 },
  node16: { module: ts.ModuleKind.Node16, moduleResolution: ts.ModuleResolutionKind.Node16 },
  bundler: { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler },
};

describe('a typed usage file compiles with --strict --noEmit, its wrong uses refused', () => {
  const cases = [
    ['node10', ['usage.ts']],
    ['node16', ['usage.ts', 'usage.mts']],
    ['bundler', ['usage.ts', 'usage.mts']],
  ];
  for (const [resolution, files] of cases) {
    test(`${resolution}: ${files.join(', ')}`, () => {
      const options = { strict: true, noEmit: true, target: ts.ScriptTarget.ES2022, types: [], ...RESOLUTIONS[resolution] };
      const program = ts.createProgram(files.map((f) => path.join(consumer, f)), options);
      const diagnostics = ts.getPreEmitDiagnostics(program).map((d) =>
        `${d.file ? path.basename(d.file.fileName) + ':' + (d.file.getLineAndCharacterOfPosition(d.start).line + 1) + ' ' : ''}` +
        ts.flattenDiagnosticMessageText(d.messageText, ' '),
      );
      assert.deepStrictEqual(diagnostics, []);
      // The package's own declarations were what the usage file was checked against.
      const seen = program.getSourceFiles().map((s) => path.basename(s.fileName));
      assert.ok(seen.includes('index.d.ts') && seen.includes('promises.d.ts'), seen.join(' '));
    });
  }

  test('the same file with one wrong use left unmarked does not compile', () => {
    const text = fs.readFileSync(path.join(consumer, 'usage.ts'), 'utf8');
    const broken = path.join(consumer, 'broken.ts');
    fs.writeFileSync(broken, text.replace('// @ts-expect-error a process id is a number\n', ''));
    const program = ts.createProgram([broken], { strict: true, noEmit: true, types: [], ...RESOLUTIONS.node16 });
    const messages = ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, ' '));
    assert.strictEqual(messages.length, 1, messages.join('\n'));
    assert.match(messages[0], /'string' is not assignable to parameter of type 'number'/);
  });
});

describe('under each module resolution TypeScript reads the declarations of the file Node loads', () => {
  // Node's own answers: require() from a CommonJS file, import from an ES module.
  const nodeResolves = {};
  before(async () => {
    const requireFromConsumer = createRequire(path.join(consumer, 'index.js'));
    fs.writeFileSync(path.join(consumer, 'resolve.mjs'), 'export default (s) => import.meta.resolve(s);\n');
    const { default: resolveFromEsm } = await import(pathToFileURL(path.join(consumer, 'resolve.mjs')));
    for (const specifier of ['norvane', 'norvane/promises']) {
      nodeResolves[specifier] = {
        cjs: requireFromConsumer.resolve(specifier),
        esm: fileURLToPath(await resolveFromEsm(specifier)),
      };
    }
  });

  const cases = [
    ['node10', 'cjs'],
    ['node16', 'cjs'],
    ['node16', 'esm'],
    ['bundler', 'esm'],
  ];
  for (const [resolution, kind] of cases) {
    for (const specifier of ['norvane', 'norvane/promises']) {
      test(`${resolution}, from ${kind === 'cjs' ? 'CommonJS' : 'an ES module'}: ${specifier}`, () => {
        const containing = path.join(consumer, kind === 'cjs' ? 'usage.ts' : 'usage.mts');
        const mode = kind === 'cjs' ? ts.ModuleKind.CommonJS : ts.ModuleKind.ESNext;
        const { resolvedModule } = ts.resolveModuleName(
          specifier, containing, { ...RESOLUTIONS[resolution], types: [] }, ts.sys, undefined, undefined, mode,
        );
        assert.ok(resolvedModule, `TypeScript resolves ${specifier}`);
        const declared = path.resolve(resolvedModule.resolvedFileName).replace(/\.d\.(m?)ts$/, '.$1js');
        const loaded = path.resolve(nodeResolves[specifier][kind]);
        assert.strictEqual(declared.toLowerCase(), loaded.toLowerCase());
      });
    }
  }

  test('Node loads the CommonJS files from require() and the ES module files from import', () => {
    assert.deepStrictEqual(
      Object.fromEntries(Object.entries(nodeResolves).map(([s, r]) => [s, [path.basename(r.cjs), path.basename(r.esm)]])),
      { norvane: ['index.js', 'index.mjs'], 'norvane/promises': ['promises.js', 'promises.mjs'] },
    );
  });
});

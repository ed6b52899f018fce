// The declarations of norvane/prometheus: a typed use compiles strictly under each module
// resolution, wrong uses are refused, and what TypeScript reads belongs to the file Node loads,
// from CommonJS and from an ES module. TypeScript (the root's development dependency) runs in
// node.exe here, on a consumer project in a folder of its own.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { pathToFileURL, fileURLToPath } = require('node:url');
const { ROOT } = require('../support.js');
const { PACKAGE_DIR } = require('./cli_support.js');

const ts = require(path.join(ROOT, 'node_modules', 'typescript'));

const USAGE = `import { Registry } from 'prom-client';
import { registerMetrics, COLLECTORS, type RegisterMetricsOptions, type CollectorName } from 'norvane/prometheus';

const registry = new Registry();
registerMetrics(registry);
const options: RegisterMetricsOptions = {
  prefix: 'windows_host_',
  labels: { site: 'lab' },
  collectors: ['cpu', 'memory', 'processes'],
  processes: { top: 5, name: /^sql/ },
  deadline: 2000,
};
registerMetrics(registry, options);
registerMetrics(new Registry<'application/openmetrics-text; version=1.0.0; charset=utf-8'>(), { processes: { name: 'node' } });
const names: readonly CollectorName[] = COLLECTORS;
// @ts-expect-error a registry is needed
registerMetrics();
// @ts-expect-error an object is not a registry
registerMetrics({});
// @ts-expect-error the prefix is text
registerMetrics(registry, { prefix: 7 });
// @ts-expect-error there is no such option
registerMetrics(registry, { interval: 5 });
registerMetrics(new Registry(), { api: { getHostInfo: async () => ({}), getCpuInfo: async () => ({ usage: 5 }) } });
// @ts-expect-error the Promise API is an object of functions
registerMetrics(new Registry(), { api: { getHostInfo: async () => ({}), getCpuInfo: 5 } });
// @ts-expect-error there is no such collector
registerMetrics(registry, { collectors: ['thermal'] });
// @ts-expect-error label values are text
registerMetrics(registry, { labels: { rack: 3 } });
// @ts-expect-error nothing is returned
const returned: object = registerMetrics(registry);
export { returned, names };
`;

const RESOLUTIONS = {
  node10: { module: ts.ModuleKind.CommonJS, moduleResolution: ts.ModuleResolutionKind.Node10 },
  node16: { module: ts.ModuleKind.Node16, moduleResolution: ts.ModuleResolutionKind.Node16 },
  bundler: { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler },
};

let consumer;
before(() => {
  consumer = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-prometheus-types-'));
  const norvane = path.join(consumer, 'node_modules', 'norvane');
  const promClient = path.join(consumer, 'node_modules', 'prom-client');
  fs.mkdirSync(norvane, { recursive: true });
  fs.mkdirSync(promClient, { recursive: true });
  for (const file of ['package.json', 'prometheus.js', 'prometheus.d.ts', 'metrics_reading.js', 'figures.js', 'monitor.d.ts', 'units.js']) {
    fs.copyFileSync(path.join(PACKAGE_DIR, file), path.join(norvane, file));
  }
  // prom-client's declarations are one file.
  for (const file of ['package.json', 'index.d.ts']) {
    fs.copyFileSync(path.join(ROOT, 'node_modules', 'prom-client', file), path.join(promClient, file));
  }
  fs.writeFileSync(path.join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true }));
  fs.writeFileSync(path.join(consumer, 'usage.ts'), USAGE);
  fs.writeFileSync(path.join(consumer, 'usage.mts'), USAGE);
});
after(() => fs.rmSync(consumer, { recursive: true, force: true }));

function diagnostics(files, resolution) {
  const options = { strict: true, noEmit: true, target: ts.ScriptTarget.ES2022, types: [], ...RESOLUTIONS[resolution] };
  const program = ts.createProgram(
    files.map((f) => path.join(consumer, f)),
    options,
  );
  const messages = ts
    .getPreEmitDiagnostics(program)
    .map(
      (d) =>
        `${d.file ? `${path.basename(d.file.fileName)}:${d.file.getLineAndCharacterOfPosition(d.start).line + 1} ` : ''}` +
        ts.flattenDiagnosticMessageText(d.messageText, ' '),
    );
  return { messages, seen: program.getSourceFiles().map((s) => path.basename(s.fileName)) };
}

for (const [resolution, files] of [
  ['node10', ['usage.ts']],
  ['node16', ['usage.ts', 'usage.mts']],
  ['bundler', ['usage.ts', 'usage.mts']],
]) {
  test(`${resolution}: a typed use compiles with --strict, its wrong uses refused (${files.join(', ')})`, () => {
    const { messages, seen } = diagnostics(files, resolution);
    assert.deepStrictEqual(messages, []);
    assert.ok(seen.includes('prometheus.d.ts'), seen.join(' '));
  });
}

test('a wrong use left unmarked does not compile', () => {
  fs.writeFileSync(path.join(consumer, 'broken.ts'), USAGE.replace('// @ts-expect-error the prefix is text\n', ''));
  const { messages } = diagnostics(['broken.ts'], 'node16');
  assert.strictEqual(messages.length, 1, messages.join('\n'));
  assert.match(messages[0], /'number' is not assignable to type 'string'/);
});

test('TypeScript reads the declarations of the file Node loads, and Node finds the named export', async () => {
  const fromCommonJs = createRequire(path.join(consumer, 'index.js')).resolve('norvane/prometheus');
  fs.writeFileSync(
    path.join(consumer, 'probe.mjs'),
    "export const resolved = import.meta.resolve('norvane/prometheus');\n" +
      "export { registerMetrics } from 'norvane/prometheus';\n",
  );
  const probe = await import(pathToFileURL(path.join(consumer, 'probe.mjs')));
  assert.strictEqual(typeof probe.registerMetrics, 'function', 'a named import from an ES module');
  const loaded = { cjs: fromCommonJs, esm: fileURLToPath(probe.resolved) };
  for (const [resolution, kind] of [
    ['node10', 'cjs'],
    ['node16', 'cjs'],
    ['node16', 'esm'],
    ['bundler', 'esm'],
  ]) {
    const containing = path.join(consumer, kind === 'cjs' ? 'usage.ts' : 'usage.mts');
    const mode = kind === 'cjs' ? ts.ModuleKind.CommonJS : ts.ModuleKind.ESNext;
    const { resolvedModule } = ts.resolveModuleName(
      'norvane/prometheus',
      containing,
      { ...RESOLUTIONS[resolution], types: [] },
      ts.sys,
      undefined,
      undefined,
      mode,
    );
    assert.ok(resolvedModule, `${resolution} ${kind}`);
    const declared = path.resolve(resolvedModule.resolvedFileName).replace(/\.d\.ts$/, '.js');
    assert.strictEqual(declared.toLowerCase(), path.resolve(loaded[kind]).toLowerCase(), `${resolution} ${kind}`);
  }
});

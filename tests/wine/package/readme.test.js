// The READMEs (the repository's and the package's) against the package: the metric tables name
// exactly the families and instruments the exporters make, with their types, labels and
// collectors; and every code example compiles strictly against the package's declarations (the
// root's pinned TypeScript, in node.exe) and, where it can run here, runs in node.exe against a
// copy of the staged package.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, runInFolder } = require('../support.js');
const { PACKAGE_DIR } = require('./package_support.js');

const ts = require(path.join(ROOT, 'node_modules', 'typescript'));
const { Registry } = require(path.join(ROOT, 'node_modules', 'prom-client'));
const { registerMetrics, COLLECTORS } = require(path.join(PACKAGE_DIR, 'prometheus.js'));
const { registerHostMetrics } = require(path.join(PACKAGE_DIR, 'opentelemetry.js'));

const READMES = { root: path.join(ROOT, 'README.md'), package: path.join(PACKAGE_DIR, 'README.md') };
const text = Object.fromEntries(Object.entries(READMES).map(([k, file]) => [k, fs.readFileSync(file, 'utf8')]));

// The rows of the Markdown table whose header row starts with `header`, as arrays of cells.
function tableRows(markdown, header) {
  const lines = markdown.split('\n');
  const start = lines.findIndex((l) => l.startsWith(`| ${header} |`));
  assert.ok(start >= 0, `a table headed "${header}"`);
  const rows = [];
  for (const line of lines.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    rows.push(line.slice(1, -1).split('|').map((c) => c.trim()));
  }
  return rows;
}

const quoted = (cell) => [...cell.matchAll(/`([^`]+)`/g)].map((m) => m[1]);

// Each family the exporter makes: type, label names and collector ('' for the scrape's own).
function realFamilies() {
  const families = {};
  const standIn = { monitor: { sample: async () => ({}) }, api: { getHostInfo: async () => ({}), getCpuInfo: async () => ({}) } };
  for (const collector of COLLECTORS) {
    const registry = new Registry();
    registerMetrics(registry, { ...standIn, collectors: [collector], processes: { top: 1 } });
    for (const m of registry.getMetricsAsArray()) {
      const name = m.name.replace(/^norvane_/, '');
      const own = name.startsWith('scrape_collector_');
      families[name] = { type: m.type, labels: [...m.labelNames].sort(), collector: own ? '' : collector };
    }
  }
  return families;
}

// The same from a README's table: one row may name several families of one type and labels.
function documentedFamilies(markdown) {
  const families = {};
  for (const cells of tableRows(markdown, 'Metric (after the prefix)')) {
    const [names, type, labels] = cells;
    for (const name of quoted(names)) {
      assert.ok(!families[name], `${name} is in the table twice`);
      families[name] = { type, labels: quoted(labels).sort(), collector: cells[cells.length - 1] };
    }
  }
  return families;
}

for (const readme of Object.keys(READMES)) {
  test(`${readme} README: its Prometheus table names every family the exporter makes, as it makes it`, () => {
    assert.deepStrictEqual(documentedFamilies(text[readme]), realFamilies());
  });

  test(`${readme} README: its OpenTelemetry table names every instrument, of its kind`, () => {
    const made = {};
    const record = (kind) => (name) => {
      made[name] = kind;
      return {};
    };
    const meter = {
      createObservableCounter: record('counter'),
      createObservableUpDownCounter: record('up-down counter'),
      createObservableGauge: record('gauge'),
      addBatchObservableCallback() {},
    };
    registerHostMetrics(meter, { monitor: { sample: async () => ({}) } });
    const documented = {};
    for (const [names, kinds] of tableRows(text[readme], 'Instrument')) {
      const listed = quoted(names);
      const each = kinds.split(',').map((k) => k.trim());
      listed.forEach((name, i) => {
        documented[name] = each.length === 1 ? each[0] : each[i];
      });
    }
    assert.deepStrictEqual(documented, made);
  });
}

// --- the code examples --------------------------------------------------------------------------

// Examples that are compiled but not run, each found by a piece of its text, and why.
const COMPILE_ONLY = {
  'monitor.watch(': 'it samples until Ctrl+C: tests/wine/monitor/example.test.js runs it and sends that',
  '.listen(19182': 'it serves until stopped',
  'new PrometheusExporter(': "its server takes port 9464, which another suite's run may hold",
  'new Worker(': 'four busy workers stopped before exit: tests/wine/node/exit.test.js runs that',
  'startPush(': 'it pushes until Ctrl+C: tests/wine/cli/push.test.js runs startPush and stop() against a receiver of its own',
};

function examples() {
  const seen = new Map();
  for (const [readme, markdown] of Object.entries(text)) {
    for (const m of markdown.matchAll(/^```(js|ts)\n([\s\S]*?)^```$/gm)) {
      const [, language, code] = m;
      const line = markdown.slice(0, m.index).split('\n').length;
      if (!seen.has(code)) seen.set(code, { language, code, where: `${readme} README line ${line}` });
    }
  }
  return [...seen.values()].map((e, i) => {
    const esm = e.language === 'ts' || /^(import|export) /m.test(e.code);
    const extension = e.language === 'ts' ? '.mts' : esm ? '.mjs' : '.js';
    const skip = Object.keys(COMPILE_ONLY).find((key) => e.code.includes(key));
    return { ...e, file: `example${i + 1}${extension}`, run: !skip, why: skip && COMPILE_ONLY[skip] };
  });
}

// What the examples use of Node beyond what TypeScript's own library declares (the repository
// installs no @types/node): enough to check how they use norvane, not Node.
const NODE_DECLARATIONS = `
declare const process: { pid: number; once(event: string, listener: () => void): unknown; exit(code?: number): never };
declare module 'node:http' {
  export function createServer(listener: (request: unknown, response: { setHeader(name: string, value: string): void; end(body: string): void }) => unknown): { listen(port: number, host: string): unknown };
}
declare module 'node:worker_threads' {
  export class Worker {
    constructor(code: string, options?: { eval?: boolean });
    terminate(): Promise<number>;
  }
}
`;

let consumer;
const all = examples();

before(() => {
  // Inside the repository, so that prom-client and @opentelemetry resolve from its node_modules
  // as they would from a project's; norvane from a copy of the staged package.
  fs.mkdirSync(path.join(ROOT, 'build'), { recursive: true });
  consumer = fs.mkdtempSync(path.join(ROOT, 'build', 'readme-examples-'));
  const manifest = JSON.parse(fs.readFileSync(path.join(PACKAGE_DIR, 'package.json'), 'utf8'));
  const installed = path.join(consumer, 'node_modules', 'norvane');
  for (const file of ['package.json', ...manifest.files]) {
    const from = path.join(PACKAGE_DIR, file);
    assert.ok(fs.existsSync(from), `${file} is in the package (run scripts/package.sh stage first)`);
    fs.mkdirSync(path.dirname(path.join(installed, file)), { recursive: true });
    fs.copyFileSync(from, path.join(installed, file));
  }
  fs.writeFileSync(path.join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'commonjs' }));
  fs.writeFileSync(path.join(consumer, 'node.d.ts'), NODE_DECLARATIONS);
  for (const e of all) fs.writeFileSync(path.join(consumer, e.file), e.code);
});
after(() => fs.rmSync(consumer, { recursive: true, force: true }));

test('the READMEs have code examples, and each example left unrun is still in them', () => {
  assert.ok(all.length >= 8, `${all.length} examples`);
  for (const key of Object.keys(COMPILE_ONLY)) {
    assert.ok(all.some((e) => e.code.includes(key)), `an example with ${key}`);
  }
});

test('every example compiles with --strict against the package declarations', () => {
  const program = ts.createProgram(
    [path.join(consumer, 'node.d.ts'), ...all.map((e) => path.join(consumer, e.file))],
    {
      strict: true,
      allowJs: true,
      checkJs: true,
      noEmit: true,
      skipLibCheck: true,
      target: ts.ScriptTarget.ES2022,
      module: ts.ModuleKind.Node16,
      moduleResolution: ts.ModuleResolutionKind.Node16,
      moduleDetection: ts.ModuleDetectionKind.Force,
      types: [],
    },
  );
  const where = Object.fromEntries(all.map((e) => [e.file, e.where]));
  const messages = ts.getPreEmitDiagnostics(program).map((d) => {
    const file = d.file && path.basename(d.file.fileName);
    const line = d.file ? d.file.getLineAndCharacterOfPosition(d.start).line + 1 : 0;
    return `${file ? `${where[file] || file}, example line ${line}: ` : ''}${ts.flattenDiagnosticMessageText(d.messageText, ' ')}`;
  });
  assert.deepStrictEqual(messages, []);
});

for (const e of all) {
  test(`the example at ${e.where} runs in node.exe`, { skip: !e.run && `compiled only: ${e.why}` }, () => {
    let file = e.file;
    if (e.language === 'ts') {
      file = e.file.replace(/\.mts$/, '.mjs');
      const { outputText } = ts.transpileModule(e.code, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } });
      fs.writeFileSync(path.join(consumer, file), outputText);
    }
    const r = runInFolder(process.execPath, [path.join(consumer, file)], { cwd: consumer, timeout: 60000 });
    assert.strictEqual(r.status, 0, `exit ${r.status ?? r.error}; stderr: ${r.stderr}`);
    assert.strictEqual(r.stderr, '', 'nothing on stderr');
  });
}

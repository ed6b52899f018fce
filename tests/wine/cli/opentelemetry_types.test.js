// The declarations of norvane/opentelemetry: a typed use compiles strictly with
// @opentelemetry/api's own types, and wrong uses are refused. TypeScript (the root's development
// dependency) runs in node.exe here, on a consumer project in a folder of its own.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ROOT } = require('../support.js');
const { PACKAGE_DIR } = require('./cli_support.js');

const ts = require(path.join(ROOT, 'node_modules', 'typescript'));

const USAGE = `import { metrics } from '@opentelemetry/api';
import { registerHostMetrics, INSTRUMENTS, type HostMetrics } from 'norvane/opentelemetry';

const fromProvider: HostMetrics = registerHostMetrics(metrics.getMeterProvider());
const fromMeter = registerHostMetrics(metrics.getMeter('mine'), { deadline: 2000 });
fromMeter.close();
fromProvider.close();
const names: readonly string[] = INSTRUMENTS;
// @ts-expect-error a provider or a meter is needed
registerHostMetrics();
// @ts-expect-error a string is neither
registerHostMetrics('meter');
// @ts-expect-error there is no such option
registerHostMetrics(metrics.getMeterProvider(), { prefix: 'x' });
// @ts-expect-error the deadline is a number of milliseconds
registerHostMetrics(metrics.getMeterProvider(), { deadline: '5s' });
export { names };
`;

let consumer;
before(() => {
  consumer = fs.mkdtempSync(path.join(os.tmpdir(), 'norvane-otel-types-'));
  const norvane = path.join(consumer, 'node_modules', 'norvane');
  fs.mkdirSync(norvane, { recursive: true });
  for (const file of ['package.json', 'opentelemetry.js', 'opentelemetry.d.ts', 'metrics_reading.js', 'figures.js', 'units.js', 'monitor.d.ts']) {
    fs.copyFileSync(path.join(PACKAGE_DIR, file), path.join(norvane, file));
  }
  fs.cpSync(path.join(ROOT, 'node_modules', '@opentelemetry', 'api'), path.join(consumer, 'node_modules', '@opentelemetry', 'api'), {
    recursive: true,
  });
  fs.writeFileSync(path.join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true }));
  fs.writeFileSync(path.join(consumer, 'usage.ts'), USAGE);
});
after(() => fs.rmSync(consumer, { recursive: true, force: true }));

function diagnostics(file) {
  const options = {
    strict: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2022,
    types: [],
    module: ts.ModuleKind.Node16,
    moduleResolution: ts.ModuleResolutionKind.Node16,
  };
  const program = ts.createProgram([path.join(consumer, file)], options);
  return ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, ' '));
}

test('a typed use compiles with --strict against the API types, its wrong uses refused', () => {
  assert.deepStrictEqual(diagnostics('usage.ts'), []);
});

test('a wrong use left unmarked does not compile', () => {
  fs.writeFileSync(path.join(consumer, 'broken.ts'), USAGE.replace('// @ts-expect-error a string is neither\n', ''));
  const messages = diagnostics('broken.ts');
  assert.strictEqual(messages.length, 1, messages.join('\n'));
  assert.match(messages[0], /'string' is not assignable to parameter of type 'Meter \| MeterProvider'/);
});

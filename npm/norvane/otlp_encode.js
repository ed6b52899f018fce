// OTLP metrics in their protobuf form, written by hand: the few messages a push needs
// (ExportMetricsServiceRequest > ResourceMetrics > ScopeMetrics > Metric > Gauge or Sum >
// NumberDataPoint, with KeyValue attributes), so that the package needs no protobuf library.
// VictoriaMetrics takes OTLP over HTTP in protobuf only (it refuses the JSON form).
//
// A request is the concatenation of ResourceMetrics entries (a repeated field is written as one
// tagged entry per element), so each sample is encoded once, as one entry, and queued as it is;
// a request of several queued samples is their bytes joined.
'use strict';

// Wire types.
const VARINT = 0;
const FIXED64 = 1;
const BYTES = 2;

const tag = (field, wire) => varint((field << 3) | wire);

function varint(value) {
  // Non-negative integers up to 2^53 (counts, lengths, enum values).
  const bytes = [];
  let v = value;
  while (v >= 0x80) {
    bytes.push((v % 0x80) | 0x80);
    v = Math.floor(v / 0x80);
  }
  bytes.push(v);
  return Buffer.from(bytes);
}

function bytesField(field, content) {
  return Buffer.concat([tag(field, BYTES), varint(content.length), content]);
}

const stringField = (field, text) => bytesField(field, Buffer.from(text, 'utf8'));

function doubleField(field, value) {
  const b = Buffer.alloc(8);
  b.writeDoubleLE(value);
  return Buffer.concat([tag(field, FIXED64), b]);
}

// Nanoseconds since 1970 from milliseconds (a Date's time, possibly fractional).
function nanosField(field, ms) {
  const b = Buffer.alloc(8);
  b.writeBigUInt64LE(BigInt(Math.trunc(ms)) * 1000000n + BigInt(Math.round((ms % 1) * 1e6)));
  return Buffer.concat([tag(field, FIXED64), b]);
}

// AnyValue: string 1, bool 2, int64 3, double 4.
function anyValue(value) {
  if (typeof value === 'string') return stringField(1, value);
  if (typeof value === 'boolean') return Buffer.concat([tag(2, VARINT), varint(value ? 1 : 0)]);
  if (Number.isSafeInteger(value) && value >= 0) return Buffer.concat([tag(3, VARINT), varint(value)]);
  return doubleField(4, value);
}

// KeyValue: key 1, value 2; one entry of `field` per attribute.
function attributes(field, attrs) {
  return Object.entries(attrs).map(([key, value]) => bytesField(field, Buffer.concat([stringField(1, key), bytesField(2, anyValue(value))])));
}

// NumberDataPoint: start_time_unix_nano 2, time_unix_nano 3, as_double 4, attributes 7.
function dataPoint(p, start) {
  const parts = [...attributes(7, p.attributes)];
  if (start !== undefined) parts.push(nanosField(2, start));
  parts.push(nanosField(3, p.time), doubleField(4, p.value));
  return Buffer.concat(parts);
}

const CUMULATIVE = 2;

// Metric: name 1, description 2, unit 3, gauge 5, sum 7. Sum: data_points 1,
// aggregation_temporality 2, is_monotonic 3. `kind`: counter (a monotonic sum), updown (a sum
// that may go down) or gauge, as the instruments of norvane/opentelemetry are typed.
function metric(m, start) {
  const parts = [stringField(1, m.name)];
  if (m.description) parts.push(stringField(2, m.description));
  if (m.unit) parts.push(stringField(3, m.unit));
  if (m.kind === 'gauge') {
    parts.push(bytesField(5, Buffer.concat(m.points.map((p) => bytesField(1, dataPoint(p))))));
  } else {
    const sum = [...m.points.map((p) => bytesField(1, dataPoint(p, start)))];
    sum.push(tag(2, VARINT), varint(CUMULATIVE));
    if (m.kind === 'counter') sum.push(tag(3, VARINT), varint(1));
    parts.push(bytesField(7, Buffer.concat(sum)));
  }
  return Buffer.concat(parts);
}

// One ResourceMetrics entry of an ExportMetricsServiceRequest (field 1), tag and length included:
// ResourceMetrics { resource 1 { attributes 1 }, scope_metrics 2 { scope 1 { name 1, version 2 },
// metrics 2 } }. `start`: the start of the cumulative sums, in milliseconds.
function encodeResourceMetrics({ resource, scope, metrics, start }) {
  const scopeMessage = Buffer.concat([stringField(1, scope.name), ...(scope.version ? [stringField(2, scope.version)] : [])]);
  const scopeMetrics = Buffer.concat([
    bytesField(1, scopeMessage),
    ...metrics.filter((m) => m.points.length > 0).map((m) => bytesField(2, metric(m, start))),
  ]);
  const resourceMetrics = Buffer.concat([bytesField(1, Buffer.concat(attributes(1, resource))), bytesField(2, scopeMetrics)]);
  return bytesField(1, resourceMetrics);
}

module.exports = { encodeResourceMetrics };

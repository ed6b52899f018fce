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
// A nested message's length is written in the room of the longest varint a length takes here
// (lengths below 2^35), then the message is moved back over what the length did not need.
const LENGTH_ROOM = 5;

// Writes into one buffer that grows as needed: a sample's hundreds of points are a few thousand
// small fields, which one Buffer each and their joining would make several times slower.
class Writer {
  constructor() {
    this.buffer = Buffer.allocUnsafe(16384);
    this.at = 0;
  }

  room(n) {
    if (this.at + n <= this.buffer.length) return;
    const bigger = Buffer.allocUnsafe(Math.max(this.buffer.length * 2, this.at + n));
    this.buffer.copy(bigger, 0, 0, this.at);
    this.buffer = bigger;
  }

  // Non-negative integers up to 2^53 (counts, lengths, enum values).
  varint(value) {
    this.room(10);
    let v = value;
    while (v >= 0x80) {
      this.buffer[this.at++] = (v % 0x80) | 0x80;
      v = Math.floor(v / 0x80);
    }
    this.buffer[this.at++] = v;
  }

  tag(field, wire) {
    this.varint(field * 8 + wire);
  }

  string(field, text) {
    const length = Buffer.byteLength(text, 'utf8');
    this.tag(field, BYTES);
    this.varint(length);
    this.room(length);
    this.at += this.buffer.write(text, this.at, 'utf8');
  }

  double(field, value) {
    this.tag(field, FIXED64);
    this.room(8);
    this.at = this.buffer.writeDoubleLE(value, this.at);
  }

  // Nanoseconds since 1970 from milliseconds (a Date's time, possibly fractional). A sample's
  // points share two times (its own, the sums' start), so their bytes are made once each.
  nanos(field, ms) {
    this.tag(field, FIXED64);
    this.room(8);
    if (!this.times) this.times = new Map();
    let bytes = this.times.get(ms);
    if (!bytes) {
      bytes = Buffer.allocUnsafe(8);
      bytes.writeBigUInt64LE(BigInt(Math.trunc(ms)) * 1000000n + BigInt(Math.round((ms % 1) * 1e6)));
      this.times.set(ms, bytes);
    }
    bytes.copy(this.buffer, this.at);
    this.at += 8;
  }

  // A nested message: begin() before its fields, end() after them.
  begin(field) {
    this.tag(field, BYTES);
    this.room(LENGTH_ROOM);
    const start = this.at;
    this.at += LENGTH_ROOM;
    return start;
  }

  end(start) {
    const content = start + LENGTH_ROOM;
    const length = this.at - content;
    const saved = this.at;
    this.at = start;
    this.varint(length);
    const written = this.at;
    this.buffer.copyWithin(written, content, saved);
    this.at = written + length;
  }

  result() {
    return Buffer.from(this.buffer.subarray(0, this.at));
  }
}

// AnyValue: string 1, bool 2, int64 3, double 4.
function anyValue(w, value) {
  if (typeof value === 'string') w.string(1, value);
  else if (typeof value === 'boolean') {
    w.tag(2, VARINT);
    w.varint(value ? 1 : 0);
  } else if (Number.isSafeInteger(value) && value >= 0) {
    w.tag(3, VARINT);
    w.varint(value);
  } else w.double(4, value);
}

// KeyValue: key 1, value 2; one entry of `field` per attribute.
function attributes(w, field, attrs) {
  for (const key of Object.keys(attrs)) {
    const kv = w.begin(field);
    w.string(1, key);
    const value = w.begin(2);
    anyValue(w, attrs[key]);
    w.end(value);
    w.end(kv);
  }
}

// NumberDataPoint: start_time_unix_nano 2, time_unix_nano 3, as_double 4, attributes 7.
function dataPoint(w, p, start) {
  const point = w.begin(1);
  attributes(w, 7, p.attributes);
  if (start !== undefined) w.nanos(2, start);
  w.nanos(3, p.time);
  w.double(4, p.value);
  w.end(point);
}

const CUMULATIVE = 2;

// Metric: name 1, description 2, unit 3, gauge 5, sum 7. Sum: data_points 1,
// aggregation_temporality 2, is_monotonic 3. `kind`: counter (a monotonic sum), updown (a sum
// that may go down) or gauge, as the instruments of norvane/opentelemetry are typed.
function metric(w, m, start) {
  const message = w.begin(2);
  w.string(1, m.name);
  if (m.description) w.string(2, m.description);
  if (m.unit) w.string(3, m.unit);
  if (m.kind === 'gauge') {
    const gauge = w.begin(5);
    for (const p of m.points) dataPoint(w, p);
    w.end(gauge);
  } else {
    const sum = w.begin(7);
    for (const p of m.points) dataPoint(w, p, start);
    w.tag(2, VARINT);
    w.varint(CUMULATIVE);
    if (m.kind === 'counter') {
      w.tag(3, VARINT);
      w.varint(1);
    }
    w.end(sum);
  }
  w.end(message);
}

// One ResourceMetrics entry of an ExportMetricsServiceRequest (field 1), tag and length included:
// ResourceMetrics { resource 1 { attributes 1 }, scope_metrics 2 { scope 1 { name 1, version 2 },
// metrics 2 } }. `start`: the start of the cumulative sums, in milliseconds.
function encodeResourceMetrics({ resource, scope, metrics, start }) {
  const w = new Writer();
  const resourceMetrics = w.begin(1);
  const resourceMessage = w.begin(1);
  attributes(w, 1, resource);
  w.end(resourceMessage);
  const scopeMetrics = w.begin(2);
  const scopeMessage = w.begin(1);
  w.string(1, scope.name);
  if (scope.version) w.string(2, scope.version);
  w.end(scopeMessage);
  for (const m of metrics) if (m.points.length > 0) metric(w, m, start);
  w.end(scopeMetrics);
  w.end(resourceMetrics);
  return w.result();
}

module.exports = { encodeResourceMetrics };

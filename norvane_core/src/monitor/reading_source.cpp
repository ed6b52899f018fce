#include "monitor/reading_source.h"

namespace norvane::monitor {

void read_parts(ReadingSource& source, SampleParts parts, Reading& reading) {
  reading.parts = parts;
  const SampleParts readings = readings_of(parts);
  for (const SamplePart part : kSampleParts) {
    if (readings.has(part)) {
      source.read(part, reading);
    }
  }
}

}  // namespace norvane::monitor

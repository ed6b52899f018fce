/*
 * Expands the list of parts into a name lookup, its inverse and the part-to-reading mapping, so a
 * part added to the list reaches all of them. readings_of uses that mapping to reduce the wanted
 * parts to the readings to take.
 */
#include "monitor/sample_parts.h"

namespace norvane::monitor {

std::optional<SamplePart> sample_part_named(std::string_view name) {
#define NORVANE_SAMPLE_PART_MATCH(part, reading) \
  if (name == #part) {                           \
    return SamplePart::part;                     \
  }
  NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_MATCH)
#undef NORVANE_SAMPLE_PART_MATCH
  return std::nullopt;
}

std::string_view sample_part_name(SamplePart part) {
  switch (part) {
#define NORVANE_SAMPLE_PART_NAME(part, reading) \
  case SamplePart::part: return #part;
    NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_NAME)
#undef NORVANE_SAMPLE_PART_NAME
  }
  return {};
}

SamplePart reading_of(SamplePart part) {
  switch (part) {
#define NORVANE_SAMPLE_PART_READING(part, reading) \
  case SamplePart::part: return SamplePart::reading;
    NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_READING)
#undef NORVANE_SAMPLE_PART_READING
  }
  return part;
}

SampleParts readings_of(SampleParts parts) {
  SampleParts readings;
  for (const SamplePart part : kSampleParts) {
    if (parts.has(part)) {
      // Adding to a set merges shared readings: interfaces and network together leave just
      // interfaces.
      readings = readings.with(reading_of(part));
    }
  }
  return readings;
}

}  // namespace norvane::monitor

/*
 * Turns the requested parts into source calls, made directly or handed to a runner as jobs.
 */
#include "monitor/reading_source.h"

namespace norvane::monitor {

void read_parts(ReadingSource& source, SampleParts parts, Reading& reading, ReadingRunner* runner) {
  reading.parts = parts;
  const SampleParts readings = readings_of(parts);
  std::vector<std::function<void()>> mine;
  std::vector<std::function<void()>> movable;
  for (const SamplePart part : kSampleParts) {
    if (!readings.has(part)) {
      continue;
    }
    if (runner == nullptr) {
      source.read(part, reading);
      continue;
    }
    // Captures `part` by value because it changes each pass; the references stay valid since
    // run_all returns only after every job ends.
    auto job = [&source, &reading, part] { source.read(part, reading); };
    (source.movable(part) ? movable : mine).push_back(std::move(job));
  }
  if (runner != nullptr) {
    runner->run_all(mine, movable);
  }
}

}  // namespace norvane::monitor

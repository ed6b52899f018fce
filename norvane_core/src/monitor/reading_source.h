#pragma once
// How a monitor reading is filled: one call of the source per reading its parts need, and none
// for a part nobody asked for. The Windows source (collect_reading_win.cpp) makes the platform
// calls; tests hand in one that counts them. Portable.
#include "monitor/reading.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // Takes the reading of `part` (a part that is its own reading: reading_of(part) == part) into
  // `reading`.
  virtual void read(SamplePart part, Reading& reading) = 0;
};

// Fills `reading` with the readings `parts` need, each once, in the list's order, and marks it as
// a reading of `parts`; the clocks are the caller's.
void read_parts(ReadingSource& source, SampleParts parts, Reading& reading);

}  // namespace norvane::monitor

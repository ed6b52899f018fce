#pragma once
// How a monitor reading is filled: one call of the source per reading its parts need, and none
// for a part nobody asked for. The Windows source (collect_reading_win.cpp) makes the platform
// calls; tests hand in one that counts them. Portable.
#include <functional>
#include <vector>

#include "monitor/reading.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // Takes the reading of `part` (a part that is its own reading: reading_of(part) == part) into
  // `reading`. Readings of different parts write different members of the reading and of the
  // source, so that they may run at once on different threads.
  virtual void read(SamplePart part, Reading& reading) = 0;
  // Whether the reading of `part` may run on another thread than the caller's (a reading that
  // keeps a library's per-thread state must not).
  virtual bool movable(SamplePart /*part*/) const { return false; }
};

// Runs the readings of one reading: `mine` on the calling thread, `movable` on any thread, all
// at once where it can; returns when every one has ended, with the first exception one threw.
class ReadingRunner {
 public:
  virtual ~ReadingRunner() = default;
  virtual void run_all(const std::vector<std::function<void()>>& mine,
                       const std::vector<std::function<void()>>& movable) = 0;
};

// Fills `reading` with the readings `parts` need, each once, and marks it as a reading of
// `parts`; the clocks are the caller's. Without a runner they run one after another on the
// calling thread, in the list's order; with one, at once where the source allows.
void read_parts(ReadingSource& source, SampleParts parts, Reading& reading,
                ReadingRunner* runner = nullptr);

}  // namespace norvane::monitor

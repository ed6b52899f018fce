#include "common/sleep.h"

#include <thread>

namespace norvane {
namespace {

// The platform's thread sleep wakes up to about half a millisecond late (under Wine, the
// wineserver's timer), and that lateness adds to every windowed call. The window is slept up to
// this much before its end, and the rest is waited by giving the processor away in short turns.
constexpr std::chrono::microseconds kYieldStretch{1000};

}  // namespace

void sleep_at_least(std::chrono::nanoseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    const auto left = deadline - now;
    if (left > kYieldStretch) {
      std::this_thread::sleep_for(left - kYieldStretch);
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace norvane

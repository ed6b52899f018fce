#include "common/sleep.h"

#include <gtest/gtest.h>

#include <chrono>

namespace norvane {
namespace {

TEST(SleepAtLeast, CoversTheWholeWindowOnTheSteadyClock) {
  for (const auto window : {std::chrono::milliseconds(1), std::chrono::milliseconds(30)}) {
    const auto start = std::chrono::steady_clock::now();
    sleep_at_least(window);
    EXPECT_GE(std::chrono::steady_clock::now() - start, window) << window.count() << " ms";
  }
  // Nothing to wait for: returns rather than sleeping forever on a negative remainder.
  sleep_at_least(std::chrono::nanoseconds(0));
  sleep_at_least(std::chrono::nanoseconds(-5));
}

}  // namespace
}  // namespace norvane

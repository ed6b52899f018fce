#include "common/counters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace norvane {
namespace {

TEST(CounterDelta, WhatACumulativeCounterMovedAndNothingWhenItWentBack) {
  struct Case {
    uint64_t current, previous, delta;
  };
  const Case cases[] = {{1536, 0, 1536},
                        {7000, 2000, 5000},
                        {2000, 2000, 0},
                        {100, 2000, 0},
                        {3, 900, 0},
                        {UINT64_MAX, 0, UINT64_MAX},
                        {UINT64_MAX, UINT64_MAX - 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(counter_delta(c.current, c.previous), c.delta) << c.current << " - " << c.previous;
  }
}

}  // namespace
}  // namespace norvane

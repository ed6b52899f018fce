#pragma once
#include <cstdint>

namespace norvane {

// What a cumulative counter moved between two readings: current − previous, or 0 when it went
// backwards (a restarted process's or a replaced adapter's counter must not count as a huge
// transfer).
uint64_t counter_delta(uint64_t current, uint64_t previous);

}  // namespace norvane

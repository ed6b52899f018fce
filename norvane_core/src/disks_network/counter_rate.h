#pragma once
// Rates from two readings of a cumulative counter. A rate that cannot be known is absent, never
// 0: a monitor must be able to tell "nothing moved" from "nothing to compare".
#include <cstdint>
#include <optional>

namespace norvane {

// (now − previous) / seconds; absent when the interval is not a positive finite number of
// seconds, or when the counter went backwards (the device was re-created or its counters reset,
// so the difference says nothing about the interval).
std::optional<double> counter_rate(uint64_t previous, uint64_t now, double seconds);

// The same for a 32-bit counter that wraps at 2^32: the difference is taken modulo 2^32, so one
// wrap within the interval still gives the right rate. Whether the counters restarted must be
// told by the caller (from a 64-bit counter of the same device), because a 32-bit difference
// cannot show it.
std::optional<double> wrapping_counter_rate(uint32_t previous, uint32_t now, double seconds);

// Whether seconds is an interval rates can be computed over: positive and finite.
bool is_rate_interval(double seconds);

}  // namespace norvane

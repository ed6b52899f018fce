#include "disks_network/counter_rate.h"

#include <cmath>

namespace norvane {

bool is_rate_interval(double seconds) {
  return std::isfinite(seconds) && seconds > 0.0;
}

std::optional<double> counter_rate(uint64_t previous, uint64_t now, double seconds) {
  if (!is_rate_interval(seconds) || now < previous) {
    return std::nullopt;
  }
  return static_cast<double>(now - previous) / seconds;
}

std::optional<double> wrapping_counter_rate(uint32_t previous, uint32_t now, double seconds) {
  if (!is_rate_interval(seconds)) {
    return std::nullopt;
  }
  // Unsigned 32-bit subtraction is the difference modulo 2^32.
  const uint32_t moved = now - previous;
  return static_cast<double>(moved) / seconds;
}

}  // namespace norvane

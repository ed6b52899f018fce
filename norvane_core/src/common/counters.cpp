#include "common/counters.h"

namespace norvane {

uint64_t counter_delta(uint64_t current, uint64_t previous) {
  return current > previous ? current - previous : 0;
}

}  // namespace norvane

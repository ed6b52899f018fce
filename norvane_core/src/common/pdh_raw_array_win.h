#pragma once
// Every instance's raw value of a wildcard counter, as one collection left them. Windows only.
#include <optional>
#include <string>
#include <vector>

#include "common/pdh_win.h"

namespace norvane::win {

struct PdhRawItem {
  std::string instance;  // UTF-8, invalid UTF-16 replaced
  PDH_RAW_COUNTER value;
};

// The counter's raw array after the query's last collection, less instances without a name or
// whose value is not usable; nothing when the array cannot be had.
std::optional<std::vector<PdhRawItem>> pdh_raw_items(PDH_HCOUNTER counter);

// A raw count: a negative one is no count and reads 0.
inline uint64_t pdh_count(LONGLONG value) {
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

}  // namespace norvane::win

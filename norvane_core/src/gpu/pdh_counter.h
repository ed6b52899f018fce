#pragma once
// One complete reading of one performance counter path.
#include <cstdint>
#include <string>

#include "gpu/outcome.h"

namespace norvane::gpu {

// Opens a query, adds the counter (names in the system's display language), collects once,
// reads the value as a double, closes the query, and rounds the value to a whole number. Each
// failing step ends the reading with its message and the step's status; the query is closed on
// every path. Windows only.
Outcome<uint64_t> read_pdh_counter(std::string path);

}  // namespace norvane::gpu

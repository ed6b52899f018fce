#pragma once
#include <cstdint>

#include "common/date_time.h"

namespace norvane::node {

// The JavaScript time value of a date-time: whole milliseconds since 1970-01-01 UTC, the fraction
// below one millisecond truncated.
int64_t date_time_to_ms(const DateTime& t);

}  // namespace norvane::node

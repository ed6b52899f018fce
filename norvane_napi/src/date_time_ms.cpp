/*
 * Flattens a date-time into one signed millisecond count.
 */
#include "date_time_ms.h"

namespace norvane::node {

int64_t date_time_to_ms(const DateTime& t) {
  const int64_t seconds = t.days_since_1970 * 86400 + static_cast<int64_t>(t.seconds_of_day);
  // Day -1, second 86399, 999000000 ns gives -1000 + 999 = -1.
  return seconds * 1000 + static_cast<int64_t>(t.nanoseconds / 1000000);
}

}  // namespace norvane::node

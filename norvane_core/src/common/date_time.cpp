#include "common/date_time.h"

namespace norvane {

DateTime date_time_from_unix_seconds(uint64_t seconds) {
  DateTime t;
  t.days_since_1970 = static_cast<int64_t>(seconds / 86400);
  t.seconds_of_day = static_cast<uint32_t>(seconds % 86400);
  t.nanoseconds = 0;
  return t;
}

uint64_t unix_seconds_from_filetime(int64_t filetime) {
  if (filetime < kFileTimeAtUnixEpoch) {
    return 0;
  }
  return static_cast<uint64_t>(filetime - kFileTimeAtUnixEpoch) /
         static_cast<uint64_t>(kFileTimeUnitsPerSecond);
}

}  // namespace norvane

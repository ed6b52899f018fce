#include "common/win_time.h"

#include "common/date_time.h"

namespace norvane {

int64_t read_precise_filetime() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<int64_t>(filetime_to_u64(now));
}

uint64_t read_unix_now_seconds() {
  return unix_seconds_from_filetime(read_precise_filetime());
}

}  // namespace norvane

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

int64_t read_monotonic_ns() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart <= 0) {
    return 0;
  }
  // Split so that the product cannot overflow for any uptime.
  const int64_t whole = count.QuadPart / frequency.QuadPart;
  const int64_t part = count.QuadPart % frequency.QuadPart;
  return whole * 1'000'000'000 + part * 1'000'000'000 / frequency.QuadPart;
}

}  // namespace norvane

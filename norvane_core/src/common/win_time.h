#pragma once
// Windows clock readings and their counts. Windows only.
#include <windows.h>

#include <cstdint>

namespace norvane {

// The one count a FILETIME holds, in 100 ns units: Windows splits it into two 32-bit halves so
// that the struct keeps 4-byte alignment. Times since 1601 and durations (process, thread and
// system times) alike.
inline uint64_t filetime_to_u64(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// GetSystemTimePreciseAsFileTime as a signed count of 100 ns units since 1601 (signed so that the
// arithmetic against kFileTimeAtUnixEpoch stays in one type; the count is below 2^63).
int64_t read_precise_filetime();

// The present time in whole seconds since 1970, rounded down; 0 before 1970.
uint64_t read_unix_now_seconds();

// The monotonic clock in nanoseconds (QueryPerformanceCounter): the one clock the core measures
// intervals on (the process table's refresh, the monitor's readings and first-sample wait).
int64_t read_monotonic_ns();

}  // namespace norvane

#pragma once
#include <cstdint>

namespace norvane {

// A calendar instant in UTC: the date as days after 1970-01-01, the time of day in whole seconds
// and a fraction in nanoseconds. Kept in this form (not as one count) because that is how the
// JavaScript Date is derived from it.
struct DateTime {
  int64_t days_since_1970 = 0;
  uint32_t seconds_of_day = 0;
  uint32_t nanoseconds = 0;
};

// The instant `seconds` whole seconds after 1970-01-01 00:00:00 UTC, with no fraction.
DateTime date_time_from_unix_seconds(uint64_t seconds);

// Windows FILETIME counts 100 ns units since 1601-01-01; this is the count at 1970-01-01.
constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// A FILETIME count (100 ns units since 1601) as whole seconds since 1970, rounded down; 0 for an
// instant before 1970, which seconds since 1970 cannot express.
uint64_t unix_seconds_from_filetime(int64_t filetime);

}  // namespace norvane

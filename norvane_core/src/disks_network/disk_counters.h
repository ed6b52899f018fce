#pragma once
// Cumulative transfer counters of every physical disk, for a monitor that computes rates from
// two readings. They come from the disk driver's performance counters (IOCTL_DISK_PERFORMANCE);
// a disk that does not answer is left out, so the list is empty where the system gives none
// (Wine answers that request with "not supported" for every disk).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane {

struct DiskCounters {
  std::string name;     // "PhysicalDrive<N>", the name Windows gives the disk
  uint32_t number = 0;  // N
  uint64_t readBytes = 0;
  uint64_t writtenBytes = 0;
  uint32_t reads = 0;  // the driver keeps these two in 32 bits: they wrap at 2^32
  uint32_t writes = 0;
  uint64_t readTime = 0;   // 100 ns units, summed over requests (overlapping ones each count)
  uint64_t writeTime = 0;  // 100 ns units, likewise
  uint64_t idleTime = 0;   // 100 ns units the disk had no request
  uint64_t queryTime = 0;  // 100 ns units: the system clock when the driver took the reading
};

struct DiskRates {
  std::optional<double> readBytesPerSecond;
  std::optional<double> writeBytesPerSecond;
  std::optional<double> readsPerSecond;
  std::optional<double> writesPerSecond;
  // Percent 0–100 of the driver's own interval (between the two query times) that the disk was
  // not idle.
  std::optional<double> busyPercent;
};

// Rates of one disk between two readings. All absent on an interval that is not a positive
// finite number of seconds, and when any 64-bit counter went backwards (the disk was removed and
// another took its number, or the counters were reset): then the 32-bit counts cannot be trusted
// either. Otherwise the 32-bit counts are taken modulo 2^32. The busy percent uses the driver's
// query times, not `seconds`, and is absent when they did not advance; it is clamped to 0–100
// because the driver's idle time and query time are read at slightly different moments.
DiskRates disk_rates(const DiskCounters& previous, const DiskCounters& now, double seconds);

// Seconds spent on reads and writes, summed over requests: it grows faster than the clock while
// requests overlap, like Windows' own "% Disk Time".
double disk_busy_seconds(const DiskCounters& counters);

// The rates of each disk of `now`, in its order, against the reading of the disk of the same
// name in `previous`; all absent for a disk that `previous` lacks.
std::vector<DiskRates> match_disk_rates(const std::vector<DiskCounters>& previous,
                                        const std::vector<DiskCounters>& now, double seconds);

// One DISK_PERFORMANCE answer, the fields the counters come from, copied unchanged.
struct DiskPerformanceRow {
  uint32_t number = 0;
  int64_t bytesRead = 0;
  int64_t bytesWritten = 0;
  int64_t readTime = 0;
  int64_t writeTime = 0;
  int64_t idleTime = 0;
  uint32_t readCount = 0;
  uint32_t writeCount = 0;
  int64_t queryTime = 0;
};

// The counters of one answer. The driver keeps signed 64-bit figures; a negative one (never
// seen, but the type allows it) reads as 0.
DiskCounters disk_counters_of(const DiskPerformanceRow& row);

// The physical disk numbers among DOS device names ("PhysicalDrive0", "PhysicalDrive12"; letter
// case ignored), ascending and each once. Other names, and numbers with a sign, a leading zero,
// trailing text or more than 32 bits, are not disks.
std::vector<uint32_t> physical_drive_numbers(const std::vector<std::string>& device_names);

// The counters of this machine's physical disks: every "PhysicalDrive<N>" DOS device name,
// opened without read or write access (the request needs none) and asked for its performance
// counters. Empty when none answers. Windows only.
std::vector<DiskCounters> read_disk_counters();

}  // namespace norvane

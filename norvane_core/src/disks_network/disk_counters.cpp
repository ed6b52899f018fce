#include "disks_network/disk_counters.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "disks_network/counter_rate.h"

namespace norvane {
namespace {

uint64_t non_negative(int64_t value) {
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

bool went_backwards(const DiskCounters& previous, const DiskCounters& now) {
  return now.readBytes < previous.readBytes || now.writtenBytes < previous.writtenBytes ||
         now.readTime < previous.readTime || now.writeTime < previous.writeTime ||
         now.idleTime < previous.idleTime || now.queryTime < previous.queryTime;
}

std::optional<double> busy_percent(const DiskCounters& previous, const DiskCounters& now) {
  if (now.queryTime <= previous.queryTime) {
    return std::nullopt;
  }
  const double elapsed = static_cast<double>(now.queryTime - previous.queryTime);
  const double idle = static_cast<double>(now.idleTime - previous.idleTime);
  return std::clamp(100.0 * (1.0 - idle / elapsed), 0.0, 100.0);
}

// The least a disk request moves: one sector of the smallest size disks have.
constexpr uint64_t kLeastRequestBytes = 512;

// The rate of a 32-bit request count. One that went back passed 2^32 only if the bytes of the
// same direction moved at least a sector per request counted across the wrap; otherwise the
// driver's counters restarted (and its byte count grew past its old value since), and the
// difference modulo 2^32 would read as billions of requests a second.
std::optional<double> request_rate(uint32_t previous, uint32_t now, uint64_t moved_bytes,
                                   double seconds) {
  const uint64_t requests = static_cast<uint32_t>(now - previous);
  if (now < previous && moved_bytes / kLeastRequestBytes < requests) {
    return std::nullopt;
  }
  return wrapping_counter_rate(previous, now, seconds);
}

constexpr std::string_view kDrivePrefix = "physicaldrive";

// The number of one DOS device name, when it names a physical disk.
std::optional<uint32_t> drive_number(const std::string& name) {
  if (name.size() <= kDrivePrefix.size()) {
    return std::nullopt;
  }
  for (size_t i = 0; i < kDrivePrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kDrivePrefix[i]) {
      return std::nullopt;
    }
  }
  const std::string_view digits = std::string_view(name).substr(kDrivePrefix.size());
  if (digits.size() > 1 && digits[0] == '0') {
    return std::nullopt;
  }
  uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + static_cast<uint64_t>(c - '0');
    if (number > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<uint32_t>(number);
}

}  // namespace

DiskRates disk_rates(const DiskCounters& previous, const DiskCounters& now, double seconds) {
  DiskRates rates;
  if (!is_rate_interval(seconds) || went_backwards(previous, now)) {
    return rates;
  }
  rates.readBytesPerSecond = counter_rate(previous.readBytes, now.readBytes, seconds);
  rates.writeBytesPerSecond = counter_rate(previous.writtenBytes, now.writtenBytes, seconds);
  rates.readsPerSecond =
      request_rate(previous.reads, now.reads, now.readBytes - previous.readBytes, seconds);
  rates.writesPerSecond =
      request_rate(previous.writes, now.writes, now.writtenBytes - previous.writtenBytes, seconds);
  rates.busyPercent = busy_percent(previous, now);
  return rates;
}

double disk_busy_seconds(const DiskCounters& counters) {
  // Summed in floating point: two 64-bit counts could overflow as integers.
  return (static_cast<double>(counters.readTime) + static_cast<double>(counters.writeTime)) / 1e7;
}

std::vector<DiskRates> match_disk_rates(const std::vector<DiskCounters>& previous,
                                        const std::vector<DiskCounters>& now, double seconds) {
  std::vector<DiskRates> rates;
  rates.reserve(now.size());
  for (const DiskCounters& current : now) {
    DiskRates entry;
    for (const DiskCounters& earlier : previous) {
      if (earlier.name == current.name) {
        entry = disk_rates(earlier, current, seconds);
        break;
      }
    }
    rates.push_back(entry);
  }
  return rates;
}

DiskCounters disk_counters_of(const DiskPerformanceRow& row) {
  DiskCounters counters;
  counters.name = "PhysicalDrive" + std::to_string(row.number);
  counters.number = row.number;
  counters.readBytes = non_negative(row.bytesRead);
  counters.writtenBytes = non_negative(row.bytesWritten);
  counters.reads = row.readCount;
  counters.writes = row.writeCount;
  counters.readTime = non_negative(row.readTime);
  counters.writeTime = non_negative(row.writeTime);
  counters.idleTime = non_negative(row.idleTime);
  counters.queryTime = non_negative(row.queryTime);
  return counters;
}

std::vector<uint32_t> physical_drive_numbers(const std::vector<std::string>& device_names) {
  std::vector<uint32_t> numbers;
  for (const std::string& name : device_names) {
    if (const auto number = drive_number(name)) {
      numbers.push_back(*number);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace norvane

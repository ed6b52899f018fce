#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/disk_counters.h"

namespace norvane {
namespace {

DiskCounters disk(const std::string& name, uint64_t read, uint64_t written, uint32_t reads,
                  uint32_t writes, uint64_t idle, uint64_t query) {
  DiskCounters d;
  d.name = name;
  d.readBytes = read;
  d.writtenBytes = written;
  d.reads = reads;
  d.writes = writes;
  d.idleTime = idle;
  d.queryTime = query;
  return d;
}

void expect_rates(const DiskRates& actual, const DiskRates& expected, const std::string& what) {
  EXPECT_EQ(actual.readBytesPerSecond, expected.readBytesPerSecond) << what;
  EXPECT_EQ(actual.writeBytesPerSecond, expected.writeBytesPerSecond) << what;
  EXPECT_EQ(actual.readsPerSecond, expected.readsPerSecond) << what;
  EXPECT_EQ(actual.writesPerSecond, expected.writesPerSecond) << what;
  EXPECT_EQ(actual.busyPercent, expected.busyPercent) << what;
}

constexpr uint64_t kSecond = 10000000;  // in 100 ns units

TEST(DiskRates, FromTwoReadings) {
  const DiskCounters before =
      disk("PhysicalDrive0", 4096, 8192, 10, 20, 5 * kSecond, 100 * kSecond);
  struct Case {
    const char* what;
    DiskCounters now;
    double seconds;
    DiskRates expected;
  };
  const Case cases[] = {
      {"quarter busy",
       disk("PhysicalDrive0", 4096 + 2000, 8192 + 4000, 14, 28, 5 * kSecond + 3 * kSecond / 2,
            102 * kSecond),
       2.0,
       {1000.0, 2000.0, 2.0, 4.0, 25.0}},
      {"idle throughout",
       disk("PhysicalDrive0", 4096, 8192, 10, 20, 7 * kSecond, 102 * kSecond),
       2.0,
       {0.0, 0.0, 0.0, 0.0, 0.0}},
      // Idle and query time are read a moment apart: more idle than elapsed is still 0 % busy.
      {"idle a little ahead",
       disk("PhysicalDrive0", 4096, 8192, 10, 20, 8 * kSecond, 102 * kSecond),
       2.0,
       {0.0, 0.0, 0.0, 0.0, 0.0}},
      // A 32-bit request count that went back: a wrap when the bytes moved a sector per request
      // across it, else restarted counters whose bytes grew past their old value.
      {"reads wrapped",
       disk("PhysicalDrive0", 4096 + 4294967289ull * 512, 8192, 3, 20, 6 * kSecond, 101 * kSecond),
       1.0,
       {4294967289.0 * 512, 0.0, 4294967289.0, 0.0, 0.0}},
      {"reads went back without the bytes for a wrap",
       disk("PhysicalDrive0", 4096 + 1000000, 8192, 3, 20, 6 * kSecond, 101 * kSecond),
       1.0,
       {1000000.0, 0.0, std::nullopt, 0.0, 0.0}},
      {"writes went back without any bytes",
       disk("PhysicalDrive0", 4096, 8192, 10, 19, 6 * kSecond, 101 * kSecond),
       1.0,
       {0.0, 0.0, 0.0, std::nullopt, 0.0}},
      {"query time still",
       disk("PhysicalDrive0", 5096, 8192, 10, 20, 5 * kSecond, 100 * kSecond),
       1.0,
       {1000.0, 0.0, 0.0, 0.0, std::nullopt}},
      {"bytes went back",
       disk("PhysicalDrive0", 100, 9000, 11, 21, 6 * kSecond, 101 * kSecond),
       1.0,
       {}},
      {"idle went back",
       disk("PhysicalDrive0", 5000, 9000, 11, 21, 1 * kSecond, 101 * kSecond),
       1.0,
       {}},
      {"zero interval",
       disk("PhysicalDrive0", 5000, 9000, 11, 21, 6 * kSecond, 101 * kSecond),
       0.0,
       {}},
  };
  for (const Case& c : cases) {
    expect_rates(disk_rates(before, c.now, c.seconds), c.expected, c.what);
  }
}

TEST(DiskRates, MatchedByNameAcrossAChangingList) {
  const std::vector<DiskCounters> previous = {
      disk("PhysicalDrive0", 1000, 0, 1, 0, 0, kSecond),
      disk("PhysicalDrive1", 5000, 0, 5, 0, 0, kSecond),
  };
  const std::vector<DiskCounters> now = {
      disk("PhysicalDrive2", 10, 0, 1, 0, 0, 2 * kSecond),  // plugged in
      disk("PhysicalDrive0", 3000, 0, 3, 0, 0, 2 * kSecond),
  };
  const std::vector<DiskRates> rates = match_disk_rates(previous, now, 1.0);
  ASSERT_EQ(rates.size(), 2u);
  expect_rates(rates[0], {}, "new disk");
  expect_rates(rates[1], {2000.0, 0.0, 2.0, 0.0, 100.0}, "kept disk");
  EXPECT_TRUE(match_disk_rates(previous, {}, 1.0).empty());
}

TEST(DiskCounters, FromTheDriversAnswer) {
  DiskPerformanceRow row;
  row.number = 3;
  row.bytesRead = 1 << 20;
  row.bytesWritten = 2 << 20;
  row.readTime = 15 * static_cast<int64_t>(kSecond);
  row.writeTime = 5 * static_cast<int64_t>(kSecond);
  row.idleTime = -1;
  row.readCount = 7;
  row.writeCount = UINT32_MAX;
  row.queryTime = 133000000000000000;
  const DiskCounters c = disk_counters_of(row);
  EXPECT_EQ(c.name, "PhysicalDrive3");
  EXPECT_EQ(c.number, 3u);
  EXPECT_EQ(c.readBytes, 1u << 20);
  EXPECT_EQ(c.writtenBytes, 2u << 20);
  EXPECT_EQ(c.reads, 7u);
  EXPECT_EQ(c.writes, UINT32_MAX);
  EXPECT_EQ(c.idleTime, 0u);
  EXPECT_EQ(c.queryTime, 133000000000000000u);
  EXPECT_DOUBLE_EQ(disk_busy_seconds(c), 20.0);
}

TEST(DiskCounters, PhysicalDrivesAmongDeviceNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {{"C:", "PhysicalDrive0", "Global", "PhysicalDrive1", "CdRom0"}, {0, 1}},
      {{"PhysicalDrive12", "PhysicalDrive2", "physicaldrive2", "PHYSICALDRIVE0"}, {0, 2, 12}},
      {{"PhysicalDrive", "PhysicalDrive01", "PhysicalDrive-1", "PhysicalDrive+1", "PhysicalDrive1a",
        "PhysicalDrive 1", "PhysicalDrive4294967296", "XPhysicalDrive1"},
       {}},
      {{"PhysicalDrive4294967295"}, {4294967295u}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(physical_drive_numbers(c.names), c.expected) << ::testing::PrintToString(c.names);
  }
}

}  // namespace
}  // namespace norvane

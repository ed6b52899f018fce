/*
 * Checks how raw memory readings become the megabyte figures and percentages of the memory record.
 * Physical memory goes straight into memory_info_from, while commit page counts first pass through
 * swap_bytes, whose result is the second argument. Swap figures are optional and stay absent when
 * there is no swap to report, whereas physical figures fall back to zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "host_processor/memory_compute.h"

namespace norvane {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The percentages reach JavaScript as the double of the single-precision value, so they are
// compared as doubles, exactly.
std::optional<double> as_double(std::optional<float> value) {
  // An absent percentage must stay absent instead of turning into 0, so that it differs from swap
  // that exists but is unused.
  if (!value) {
    return std::nullopt;
  }
  return static_cast<double>(*value);
}

TEST(MemoryFigures, PhysicalMemoryInWholeMegabytesWithSinglePrecisionUsage) {
  struct Case {
    const char* what;
    PhysicalMemory physical;
    uint64_t total, used, free;
    double usage;
  };
  // Usage in bytes is rounded down to whole megabytes, and free is the total less that figure, so
  // used and free add up. With one byte more available, used is just under 10240 MB and becomes
  // 10239, leaving 6145 free; 10239 / 16384 gives the 62.49 percent. A total of 0 MB skips the
  // division.
  const Case cases[] = {
      {"16 GiB with 6 GiB available", {16 * kGiB, 6 * kGiB}, 16384, 10240, 6144, 62.5},
      {"one byte more available: the byte difference rounds down",
       {16 * kGiB, 6 * kGiB + 1},
       16384,
       10239,
       6145,
       62.493896484375},
      {"1000 of 3000 MB: single precision, not 33.333333333333336",
       {3000 * kMiB, 2000 * kMiB},
       3000,
       1000,
       2000,
       33.333335876464844},
      {"failed reading: zeros, no division", {0, 0}, 0, 0, 0, 0.0},
      {"below 1 MB: usage 0, no division", {kMiB - 1, 0}, 0, 0, 0, 0.0},
      {"exactly 1 MB, all in use", {kMiB, 0}, 1, 1, 0, 100.0},
      {"more available than total: nothing in use, not a wrapped count",
       {4 * kGiB, 4 * kGiB + 5},
       4096,
       0,
       4096,
       0.0},
  };
  for (const Case& c : cases) {
    // A default SwapBytes means no swap, so the swap fields should stay empty here.
    const MemoryInfo info = memory_info_from(c.physical, SwapBytes{});
    EXPECT_EQ(info.total, c.total) << c.what;
    EXPECT_EQ(info.used, c.used) << c.what;
    EXPECT_EQ(info.free, c.free) << c.what;
    EXPECT_EQ(static_cast<double>(info.usage), c.usage) << c.what;
    EXPECT_FALSE(info.swapTotal.has_value()) << c.what;
  }
}

TEST(MemoryFigures, SwapFromCommitPagesBeyondPhysicalMemory) {
  struct Case {
    const char* what;
    std::optional<CommitPages> pages;  // commit total, commit limit, physical total, page size
    std::optional<uint64_t> swap_total, swap_used, swap_free;
    std::optional<double> swap_usage;
  };
  // Swap size is the limit less physical memory, and swap used is the charge less physical memory.
  // In the first case 2097152 pages of 4096 bytes make 8192 MB, and 1048576 pages make 4096 MB.
  // Use may exceed the size: 12288 of 8192 MB is 150 percent with 0 free. Two pages are 8192
  // bytes, below 1 MB, and so count as no swap. In the last case 2^40 pages of 2^40 bytes are held
  // at the largest 64-bit count.
  const Case cases[] = {
      {"half the swap committed", CommitPages{5242880, 6291456, 4194304, 4096}, 8192, 4096, 4096,
       50.0},
      {"commit charge below physical memory", CommitPages{4000000, 6291456, 4194304, 4096}, 8192, 0,
       8192, 0.0},
      {"commit charge above the limit: nothing free, not a wrapped difference",
       CommitPages{7340032, 6291456, 4194304, 4096}, 8192, 12288, 0, 150.0},
      {"limit equal to physical memory: no swap", CommitPages{4194304, 4194304, 4194304, 4096},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"limit below physical memory: no swap", CommitPages{10, 4194302, 4194304, 4096},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"one byte short of 1 MB: no swap", CommitPages{0, 1048575 + 7, 7, 1}, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"exactly 1 MB of swap", CommitPages{0, 1048576 + 7, 7, 1}, 1, 0, 1, 0.0},
      {"Wine: limit two pages above physical", CommitPages{1500000, 6170177, 6170175, 4096},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"reading failed: no swap", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"product beyond 64 bits stops at the largest count",
       CommitPages{0, (uint64_t{1} << 40) + 1, 1, uint64_t{1} << 40},
       std::numeric_limits<uint64_t>::max() >> 20, 0, std::numeric_limits<uint64_t>::max() >> 20,
       0.0},
  };
  for (const Case& c : cases) {
    const MemoryInfo info =
        memory_info_from(PhysicalMemory{16 * kGiB, 8 * kGiB}, swap_bytes(c.pages));
    EXPECT_EQ(info.swapTotal, c.swap_total) << c.what;
    EXPECT_EQ(info.swapUsed, c.swap_used) << c.what;
    EXPECT_EQ(info.swapFree, c.swap_free) << c.what;
    EXPECT_EQ(as_double(info.swapUsage), c.swap_usage) << c.what;
    // Physical memory is untouched by the swap figures.
    EXPECT_EQ(info.total, 16384u) << c.what;
  }
}

}  // namespace
}  // namespace norvane

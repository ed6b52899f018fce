/*
 * Checks the calculations behind the processor record with fixed inputs in place of readings from
 * the machine. Brand registers become the model name, megahertz become gigahertz, two readings of
 * the system times become a busy percentage, and a buffer of processor records becomes a count of
 * physical cores. next_global_usage chooses between the idle counter, the system times and the
 * earlier figure, and reported_usage rounds what comes out. The last test passes such figures
 * through cpu_info_from to see them assembled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host_processor/cpu_compute.h"

namespace norvane {
namespace {

// The twelve brand registers that hold these 48 bytes, each register low byte first, as CPUID
// returns them.
BrandRegisters registers_of(const std::string& text) {
  std::string bytes = text;
  // Pads short text with zeros and cuts long text, so the loops below can read twelve times four
  // bytes without a bounds check.
  bytes.resize(48, '\0');
  BrandRegisters regs{};
  for (size_t i = 0; i < regs.size(); ++i) {
    for (size_t b = 0; b < 4; ++b) {
      // The inner cast to uint8_t matters where char is signed: 0xFF would otherwise widen to
      // 0xFFFFFFFF and overwrite the neighbouring bytes. For example, "AMD " gives 0x20444D41.
      regs[i] |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + b])) << (8 * b);
    }
  }
  return regs;
}

TEST(CpuBrandText, CutAtFirstZeroByteKeptWithBlanksAndRefusedWhenNotUtf8) {
  struct Case {
    const char* what;
    // The brand text is spread over the leaves up to 0x80000004. With 0x80000003 as the highest
    // leaf the text is empty even though the registers hold "Intel".
    uint32_t highest_leaf;
    std::string bytes;
    std::string expected;
  };
  const std::string full48 = "Intel(R) Core(TM) i9-14900K CPU @ 3.20GHz Extra!";
  // Guards the case below that relies on there being no zero byte: a shorter literal would be
  // padded by registers_of and no longer test that.
  ASSERT_EQ(full48.size(), 48u);
  // Literals with an inner zero byte are given an explicit length, since the plain constructor
  // would stop at that byte. The cut comes before the UTF-8 check: 0xFF after the zero byte does
  // no harm, while 0xFF within the text empties the result.
  const Case cases[] = {
      {"padded with zeros", 0x80000008u, "AMD EPYC 7763 64-Core Processor",
       "AMD EPYC 7763 64-Core Processor"},
      {"leading and trailing blanks kept", 0x80000004u, "      Intel(R) Xeon(R) CPU  ",
       "      Intel(R) Xeon(R) CPU  "},
      {"all 48 bytes used, no zero byte", 0x80000004u, full48, full48},
      {"cut at the first zero byte", 0x80000004u, std::string("AB\0CD", 5), "AB"},
      {"bytes after the zero byte do not count", 0x80000004u, std::string("AB\0\xFF", 4), "AB"},
      {"invalid UTF-8", 0x80000004u, "Intel\xFF(R)", ""},
      {"truncated multi-byte sequence at the end", 0x80000004u, "CPU \xC3", ""},
      {"valid multi-byte text", 0x80000004u, "Prozessor \xC3\xBC", "Prozessor \xC3\xBC"},
      {"first byte zero", 0x80000004u, std::string(), ""},
      {"processor without the last brand leaf", 0x80000003u, "Intel", ""},
      {"no extended leaves at all", 0x00000000u, "Intel", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brand_text(c.highest_leaf, registers_of(c.bytes)), c.expected) << c.what;
  }
}

TEST(CpuFrequency, MegahertzToGigahertzInSinglePrecision) {
  struct Case {
    uint64_t mhz;
    double expected;  // the exact double of the single-precision figure
  };
  // 3.6 has no exact single-precision form, so the expected figures are the nearest floats written
  // out as doubles. For 16777217, which is 2^24 + 1, the count becomes 16777216 before the
  // division by 1000.
  const Case cases[] = {
      {3600, 3.5999999046325684},
      {2904, 2.9040000438690186},
      {0, 0.0},
      {1000, 1.0},
      // Beyond 2^24 MHz the count itself is rounded to single precision first.
      {16777217, 16777.216796875},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<double>(frequency_ghz(c.mhz)), c.expected) << c.mhz;
  }
}

// The result has one entry per processor whatever was reported: missing figures become 0 and
// surplus ones are dropped.
TEST(CpuFrequency, EveryProcessorGetsItsOwnClockOrZero) {
  struct Case {
    const char* what;
    std::optional<std::vector<uint32_t>> reported;
    size_t processors;
    std::vector<uint64_t> expected;
  };
  const Case cases[] = {
      {"one figure per processor", std::vector<uint32_t>{3600, 2904, 0}, 3, {3600, 2904, 0}},
      {"the call failed", std::nullopt, 3, {0, 0, 0}},
      {"fewer figures than processors", std::vector<uint32_t>{2400}, 2, {2400, 0}},
      {"more figures than processors", std::vector<uint32_t>{2400, 2500}, 1, {2400}},
      {"no processors", std::vector<uint32_t>{2400}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entry_frequencies_mhz(c.reported, c.processors), c.expected) << c.what;
  }
}

// Halves go up, so 12.5 gives 13 where rounding to even would give 12. Values outside 0 to 100 are
// pulled back to the nearer end, and NaN becomes 0.
TEST(CpuUsage, RoundedHalfAwayFromZeroAndKeptWithinAPercentScale) {
  struct Case {
    float measured;
    float expected;
  };
  const Case cases[] = {
      {12.5f, 13.0f},
      {12.49f, 12.0f},
      {0.5f, 1.0f},
      {0.49f, 0.0f},
      {99.5f, 100.0f},
      {100.0f, 100.0f},
      {0.0f, 0.0f},
      {100.6f, 100.0f},
      {-0.3f, 0.0f},
      {-7.0f, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const auto& c : cases) {
    const float reported = reported_usage(c.measured);
    // This comparison treats -0 and 0 as equal, so the sign needs its own check; rounding -0.3 is
    // what could produce a negative zero.
    EXPECT_EQ(reported, c.expected) << c.measured;
    // A negative zero would reach JavaScript as -0.
    EXPECT_FALSE(std::signbit(reported)) << c.measured;
  }
}

// Total time is the kernel difference plus the user difference, and the busy share is what remains
// of it after the idle difference. There is no result when any of the counters ran backwards or no
// time passed, which also avoids dividing by zero.
TEST(CpuUsage, BusyShareOfTheSystemTimesBetweenTwoReadings) {
  struct Case {
    const char* what;
    // The three figures are idle, kernel and user time, in that order.
    SystemTimes before;
    SystemTimes after;
    std::optional<float> expected;
  };
  // Kernel time includes idle time, as GetSystemTimes reports it.
  const Case cases[] = {
      {"an eighth busy", {0, 0, 0}, {875, 900, 100}, 12.5f},
      {"just under 12.5", {1000, 5000, 7000}, {9751, 14000, 8000}, 12.49f},
      {"fully busy", {10, 20, 30}, {10, 520, 530}, 100.0f},
      {"fully idle", {0, 0, 0}, {2000000, 2000000, 0}, 0.0f},
      {"only user time passed", {5, 5, 5}, {5, 5, 105}, 100.0f},
      {"idle beyond the total counts as idle", {0, 0, 0}, {1200, 1000, 0}, 0.0f},
      {"no time passed", {7, 8, 9}, {7, 8, 9}, std::nullopt},
      {"idle ran backwards", {100, 100, 100}, {50, 300, 300}, std::nullopt},
      {"kernel ran backwards", {100, 500, 100}, {150, 400, 300}, std::nullopt},
      {"user ran backwards", {100, 500, 100}, {150, 800, 50}, std::nullopt},
      {"large counters do not overflow",
       {0, 0x7FFFFFFF00000000ull, 0x7FFFFFFF00000000ull},
       {1000, 0x7FFFFFFF00000000ull + 1000, 0x7FFFFFFF00000000ull + 3000},
       75.0f},
  };
  for (const auto& c : cases) {
    const auto busy = busy_percent(c.before, c.after);
    // Stops the test before either optional is read when only one of them holds a value.
    ASSERT_EQ(busy.has_value(), c.expected.has_value()) << c.what;
    if (busy) {
      EXPECT_FLOAT_EQ(*busy, *c.expected) << c.what;
    }
  }
  // The worked figures reach the caller rounded.
  EXPECT_EQ(reported_usage(*busy_percent({0, 0, 0}, {875, 900, 100})), 13.0f);
  // Differences of 8751 idle, 9000 kernel and 1000 user leave 1249 busy out of 10000. That 12.49
  // rounds down to 12, whereas the 12.5 above rounds up to 13.
  EXPECT_EQ(reported_usage(*busy_percent({1000, 5000, 7000}, {9751, 14000, 8000})), 12.0f);
}

// Order of preference: the counter's idle value, then the busy share since the previous reading.
// If neither can be had, an existing counter counts as 0 idle and gives 100, while a missing
// counter leaves the current figure alone.
TEST(CpuUsage, IdleCounterFirstAndSystemTimesWhenItCannotBeHad) {
  const SystemTimes start{0, 0, 0};
  const SystemTimes window{875, 900, 100};  // 12.5 % busy since `start`
  struct Case {
    const char* what;
    float current;
    // Holds, in order, whether the counter exists, its idle percentage if it gave one, and the
    // system times if they could be read.
    LoadSample sample;
    std::optional<SystemTimes> previous;
    float expected;
  };
  // In the first case 60 idle gives 40, although the window alone would give 12.5. In the last
  // case both readings are the same, so no time passed and the figure falls to 100.
  const Case cases[] = {
      {"the counter's value wins over the system times", 0.0f, {true, 60.0, window}, start, 40.0f},
      {"a counter value in single precision",
       0.0f,
       {true, 87.51, window},
       start,
       100.0f - static_cast<float>(87.51)},
      {"first collection of a rate counter: no value, no earlier reading",
       0.0f,
       {true, std::nullopt, window},
       std::nullopt,
       100.0f},
      {"counter without a value: the system times measure the window",
       100.0f,
       {true, std::nullopt, window},
       start,
       12.5f},
      {"counter missing: the system times measure the window",
       0.0f,
       {false, std::nullopt, window},
       start,
       12.5f},
      {"counter missing, no earlier reading: unchanged",
       0.0f,
       {false, std::nullopt, window},
       std::nullopt,
       0.0f},
      {"counter missing, GetSystemTimes failed: unchanged",
       33.0f,
       {false, std::nullopt, std::nullopt},
       start,
       33.0f},
      {"counter without a value, times unusable: read as 0 idle",
       0.0f,
       {true, std::nullopt, start},
       start,
       100.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(next_global_usage(c.current, c.sample, c.previous), c.expected) << c.what;
  }
}

// A GetLogicalProcessorInformation buffer: one 32-byte record per relationship, with the
// relationship as a 32-bit value at byte 8 and the other bytes filled with noise.
std::vector<uint8_t> records_of(const std::vector<uint32_t>& relationships) {
  // Core records carry relationship 0, so a buffer filled with zeros would hide a read at the
  // wrong offset; with noise such a read does not look like a core.
  std::vector<uint8_t> bytes(relationships.size() * kLogicalProcessorRecordSize, 0xA5);
  for (size_t i = 0; i < relationships.size(); ++i) {
    // memcpy writes the four bytes without requiring the address in the byte buffer to be aligned
    // for a 32-bit value.
    std::memcpy(&bytes[i * kLogicalProcessorRecordSize + kRelationshipOffset], &relationships[i],
                sizeof(uint32_t));
  }
  return bytes;
}

// The count is trusted only if the size query gave a positive multiple of 32, the second call
// succeeded, and at least one core record is found. Otherwise the logical count is returned.
TEST(CpuPhysicalCores, CoreRecordsCountedOrTheLogicalCountAsFallback) {
  constexpr uint32_t kCore = 0;
  constexpr uint32_t kNuma = 1;
  constexpr uint32_t kCache = 2;
  constexpr uint32_t kPackage = 3;
  std::vector<uint32_t> eight_cores(8, kCore);
  eight_cores.insert(eight_cores.end(), {kCache, kCache, kCache, kNuma, kPackage});
  const auto eight = records_of(eight_cores);
  const auto len = [](const std::vector<uint8_t>& b) { return static_cast<uint32_t>(b.size()); };
  struct Case {
    const char* what;
    // In order: the size from the first call, whether the second call succeeded, the length it
    // returned, and the buffer.
    LogicalProcessorReading reading;
    uint32_t logical;
    uint64_t expected;
  };
  // Only whole records within both the returned length and the buffer count: a length of 40 covers
  // one record of 32 bytes, so one of the two cores is seen, and 4096 is held to the 64 bytes
  // present, which gives 2.
  const Case cases[] = {
      {"8 core records of 16 logical processors", {len(eight), true, len(eight), eight}, 16, 8},
      {"size query gave 0", {0, false, 0, {}}, 16, 16},
      {"size query below one record", {16, false, 0, {}}, 16, 16},
      {"size query not a multiple of 32", {len(eight) + 8, false, 0, {}}, 16, 16},
      {"second call failed", {len(eight), false, len(eight), eight}, 16, 16},
      {"second call returned less than a record", {len(eight), true, 31, eight}, 16, 16},
      {"no core records", {64, true, 64, records_of({kCache, kPackage})}, 12, 12},
      {"remainder of the returned length ignored",
       {64, true, 40, records_of({kCore, kCore})},
       4,
       1},
      {"returned length beyond the buffer", {64, true, 4096, records_of({kCore, kCore})}, 4, 2},
      {"a relationship of 0x100 is not a core: all four bytes count",
       {32, true, 32, records_of({0x100u})},
       6,
       6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(physical_cores_from(c.reading, c.logical), c.expected) << c.what;
  }
}

TEST(CpuRecord, FirstProcessorFiguresWithNarrowedCoreCountAndLoadAlwaysSet) {
  // The core count arrives in 64 bits and keeps only its low 32, so 2^32 + 8 becomes 8. The load
  // of 12.5 is rounded on the way in, and the blanks of the name stay.
  const CpuInfo info = cpu_info_from({"  AMD EPYC", 2904}, (uint64_t{1} << 32) + 8, 16, 12.5f);
  EXPECT_EQ(info.modelName, "  AMD EPYC");
  EXPECT_EQ(info.physicalCores, 8u);
  EXPECT_EQ(info.logicalCores, 16u);
  EXPECT_EQ(static_cast<double>(info.frequency), 2.9040000438690186);
  ASSERT_TRUE(info.usage.has_value());
  EXPECT_EQ(*info.usage, 13.0f);

  // A default entry stands for a processor with no name and no clock. A load of 0 must still be
  // present, since an absent value would mean something else.
  const CpuInfo idle = cpu_info_from({}, 4, 4, 0.0f);
  EXPECT_EQ(idle.modelName, "");
  EXPECT_EQ(idle.frequency, 0.0f);
  ASSERT_TRUE(idle.usage.has_value());
  EXPECT_EQ(*idle.usage, 0.0f);
}

}  // namespace
}  // namespace norvane

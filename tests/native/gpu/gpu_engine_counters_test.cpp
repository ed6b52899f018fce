#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu_engine_counters.h"

namespace norvane::gpu {
namespace {

constexpr uint64_t kLuid = 0x0000C3A1;  // luid_0x00000000_0x0000C3A1
constexpr uint64_t kOtherLuid = 0x00000001'0000D00Dull;
constexpr uint64_t kTicksPerSecond = 10'000'000;  // so that a tick is the running time's 100 ns
constexpr uint64_t kSecond = 10'000'000;          // in 100 ns units

std::string engine(uint32_t pid, uint32_t eng, const char* type = "3D", uint32_t phys = 0) {
  return "pid_" + std::to_string(pid) + "_luid_0x00000000_0x0000C3A1_phys_" + std::to_string(phys) +
         "_eng_" + std::to_string(eng) + "_engtype_" + type;
}

const std::string kOtherAdapterEngine = "pid_8_luid_0x00000001_0x0000D00D_phys_0_eng_0_engtype_3D";

GpuCounterReading at(uint64_t ticks, std::vector<GpuCounterReading::Engine> engines,
                     std::vector<GpuCounterReading::Memory> memory = {}) {
  GpuCounterReading reading;
  reading.ticks = ticks;
  reading.ticksPerSecond = kTicksPerSecond;
  reading.engines = std::move(engines);
  reading.memory = std::move(memory);
  return reading;
}

TEST(GpuCounterInstance, NamesOfEnginesAndAdaptersAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<GpuCounterInstance> expected;
  };
  const Case cases[] = {
      {"pid_1234_luid_0x00000000_0x0000C3A1_phys_0_eng_3_engtype_3D",
       GpuCounterInstance{0xC3A1, 0, 1234u, 3u, "3D"}},
      {"pid_4_luid_0x00000001_0x0000d00d_phys_1_eng_12_engtype_VideoDecode",
       GpuCounterInstance{0x1'0000D00Dull, 1, 4u, 12u, "VideoDecode"}},
      // Vendors name their engines freely: the type is the rest of the name, whatever it holds.
      {"pid_4_luid_0x0_0xFFFFFFFF_phys_0_eng_0_engtype_High_Priority_3D",
       GpuCounterInstance{0xFFFFFFFF, 0, 4u, 0u, "High_Priority_3D"}},
      {"pid_4_luid_0x0_0x1_phys_0_eng_0_engtype_", GpuCounterInstance{1, 0, 4u, 0u, ""}},
      {"pid_4294967295_luid_0xFFFFFFFF_0X0_phys_4294967295_eng_0_engtype_Copy",
       GpuCounterInstance{0xFFFFFFFF'00000000ull, 4294967295u, 4294967295u, 0u, "Copy"}},
      {"luid_0x00000000_0x0000C3A1_phys_0", GpuCounterInstance{0xC3A1, 0, {}, {}, ""}},
      {"luid_0x00000000_0x0000C3A1_phys_10", GpuCounterInstance{0xC3A1, 10, {}, {}, ""}},
      {"", std::nullopt},
      {"_Total", std::nullopt},
      {"luid_0x00000000_0x0000C3A1_phys_0_", std::nullopt},
      {"luid_0x00000000_0x0000C3A1_phys_", std::nullopt},
      {"luid_0x00000000_0x0000C3A1", std::nullopt},
      // "GPU Local Adapter Memory" names its parts: not an adapter of its own.
      {"luid_0x00000000_0x0000C3A1_phys_0_part_0", std::nullopt},
      {"luid_0x000000000_0x0000C3A1_phys_0", std::nullopt},  // nine digits: not 32 bits
      {"luid_0x_0x0000C3A1_phys_0", std::nullopt},
      {"luid_00000000_0x0000C3A1_phys_0", std::nullopt},
      {"luid_0x0000000G_0x0000C3A1_phys_0", std::nullopt},
      {"luid_0x0_0x1_phys_-1", std::nullopt},
      {"luid_0x0_0x1_phys_4294967296", std::nullopt},
      {"pid_1234_luid_0x0_0x1_phys_0", std::nullopt},
      {"pid_1234_luid_0x0_0x1_phys_0_eng_3", std::nullopt},
      {"pid_1234_luid_0x0_0x1_phys_0_eng__engtype_3D", std::nullopt},
      {"pid_x_luid_0x0_0x1_phys_0_eng_3_engtype_3D", std::nullopt},
      {"pid__luid_0x0_0x1_phys_0_eng_3_engtype_3D", std::nullopt},
      {"pid_1_luid_0x0_0x1_phys_0_eng_3_engtyp_3D", std::nullopt},
      {"PID_1_luid_0x0_0x1_phys_0_eng_3_engtype_3D", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_gpu_counter_instance(c.name);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
    if (!parsed) {
      continue;
    }
    EXPECT_EQ(parsed->luid, c.expected->luid) << c.name;
    EXPECT_EQ(parsed->physical, c.expected->physical) << c.name;
    EXPECT_EQ(parsed->pid, c.expected->pid) << c.name;
    EXPECT_EQ(parsed->engine, c.expected->engine) << c.name;
    EXPECT_EQ(parsed->engineType, c.expected->engineType) << c.name;
  }
}

TEST(GpuEngineUsage, BusiestEngineShareOfTheIntervalFromTwoReadings) {
  struct Case {
    const char* what;
    GpuCounterReading previous;
    GpuCounterReading now;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"half of one second", at(0, {{engine(1, 0), 100}}),
       at(kSecond, {{engine(1, 0), 100 + kSecond / 2}}), 50.0},
      {"idle is a figure", at(0, {{engine(1, 0), 7}}), at(kSecond, {{engine(1, 0), 7}}), 0.0},
      {"a quarter of two seconds", at(5, {{engine(1, 0), 0}}),
       at(5 + 2 * kSecond, {{engine(1, 0), kSecond / 2}}), 25.0},
      {"processes on one engine add up", at(0, {{engine(1, 0), 0}, {engine(2, 0), 0}}),
       at(kSecond, {{engine(1, 0), kSecond / 5}, {engine(2, 0), kSecond * 3 / 10}}), 50.0},
      {"the busiest engine, not the sum of engines",
       at(0, {{engine(1, 0), 0}, {engine(1, 1, "Copy"), 0}}),
       at(kSecond, {{engine(1, 0), kSecond * 2 / 5}, {engine(1, 1, "Copy"), kSecond * 7 / 10}}),
       70.0},
      {"engine 0 of two physical adapters are two engines",
       at(0, {{engine(1, 0, "3D", 0), 0}, {engine(1, 0, "3D", 1), 0}}),
       at(kSecond, {{engine(1, 0, "3D", 0), kSecond / 5}, {engine(1, 0, "3D", 1), kSecond / 5}}),
       20.0},
      {"another adapter's engines left out", at(0, {{engine(1, 0), 0}, {kOtherAdapterEngine, 0}}),
       at(kSecond, {{engine(1, 0), kSecond / 10}, {kOtherAdapterEngine, kSecond}}), 10.0},
      {"a process that started in the interval left out", at(0, {{engine(1, 0), 0}}),
       at(kSecond, {{engine(1, 0), kSecond / 10}, {engine(2, 0), kSecond / 2}}), 10.0},
      {"only new processes: nothing to compare", at(0, {{engine(1, 0), 0}}),
       at(kSecond, {{engine(2, 0), kSecond / 2}}), std::nullopt},
      {"a name reused by a restarted process left out",
       at(0, {{engine(1, 0), kSecond * 9}, {engine(2, 0), 0}}),
       at(kSecond, {{engine(1, 0), kSecond / 2}, {engine(2, 0), kSecond / 10}}), 10.0},
      {"only a restarted process", at(0, {{engine(1, 0), kSecond * 9}}),
       at(kSecond, {{engine(1, 0), 0}}), std::nullopt},
      {"above the interval is full", at(0, {{engine(1, 0), 0}, {engine(2, 0), 0}}),
       at(kSecond, {{engine(1, 0), kSecond * 3 / 5}, {engine(2, 0), kSecond * 3 / 5}}), 100.0},
      {"names that are not engines left out",
       at(0, {{"luid_0x00000000_0x0000C3A1_phys_0", 0}, {"garbage", 0}, {engine(1, 0), 0}}),
       at(kSecond, {{"luid_0x00000000_0x0000C3A1_phys_0", kSecond},
                    {"garbage", kSecond},
                    {engine(1, 0), kSecond * 3 / 10}}),
       30.0},
      {"no engines at all", at(0, {}), at(kSecond, {}), std::nullopt},
      {"no time passed", at(kSecond, {{engine(1, 0), 0}}), at(kSecond, {{engine(1, 0), 5}}),
       std::nullopt},
      {"the clock went backwards", at(kSecond, {{engine(1, 0), 0}}), at(0, {{engine(1, 0), 5}}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto usage = gpu_engine_usage(c.previous, c.now, kLuid);
    ASSERT_EQ(usage.has_value(), c.expected.has_value()) << c.what;
    if (usage) {
      EXPECT_NEAR(*usage, *c.expected, 1e-9) << c.what;
    }
  }
}

TEST(GpuEngineUsage, NothingWithoutOneKnownClockRate) {
  struct Case {
    const char* what;
    uint64_t previousRate;
    uint64_t nowRate;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"the same rate", 3'000'000, 3'000'000, 50.0},
      {"no rate", 0, 0, std::nullopt},
      {"rates that differ", 3'000'000, 10'000'000, std::nullopt},
  };
  for (const Case& c : cases) {
    GpuCounterReading previous = at(0, {{engine(1, 0), 0}});
    GpuCounterReading now = at(3'000'000, {{engine(1, 0), kSecond / 2}});
    previous.ticksPerSecond = c.previousRate;
    now.ticksPerSecond = c.nowRate;
    EXPECT_EQ(gpu_engine_usage(previous, now, kLuid), c.expected) << c.what;
  }
}

TEST(GpuAdaptersFromCounters, AdaptersWithCountersInDxgiOrderWithTheirFigures) {
  const std::vector<DxgiAdapter> dxgi = {
      {kOtherLuid, "Second adapter", 0, false},
      {0x5555, "Microsoft Basic Render Driver", 0, true},
      {kLuid, "First adapter", 4ull << 30, false},
      {0x7777, "No counters", 1ull << 30, false},
  };
  const std::vector<GpuCounterReading::Memory> memory = {
      {"luid_0x00000000_0x0000C3A1_phys_0", 3ull << 20},
      {"luid_0x00000000_0x0000C3A1_phys_1", 1ull << 20},
      {"luid_0x00000000_0x00005555_phys_0", 9},
      {"luid_0x00000000_0x00007777_phys_0_part_0", 9},
      {"not an adapter", 9},
  };
  const GpuCounterReading previous = at(0, {{engine(1, 0), 0}, {kOtherAdapterEngine, 0}});
  const GpuCounterReading now =
      at(kSecond, {{engine(1, 0), kSecond / 4}, {kOtherAdapterEngine, kSecond / 10}}, memory);

  struct Case {
    const char* what;
    std::optional<GpuCounterReading> previous;
    GpuCounterReading now;
    std::vector<GpuAdapterReading> expected;
  };
  const Case cases[] = {
      {"two readings",
       previous,
       now,
       {{"Second adapter", std::nullopt, std::nullopt, 10.0, std::nullopt},
        {"First adapter", 4ull << 30, 4ull << 20, 25.0, std::nullopt}}},
      {"the first reading has no usage",
       std::nullopt,
       now,
       {{"Second adapter", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"First adapter", 4ull << 30, 4ull << 20, std::nullopt, std::nullopt}}},
      {"memory counters alone list the adapter",
       previous,
       at(kSecond, {}, memory),
       {{"First adapter", 4ull << 30, 4ull << 20, std::nullopt, std::nullopt}}},
      {"no counters, no adapters", previous, at(kSecond, {}), {}},
  };
  for (const Case& c : cases) {
    const auto list = gpu_adapters_from_counters(dxgi, c.previous, c.now);
    ASSERT_EQ(list.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].name, c.expected[i].name) << c.what;
      EXPECT_EQ(list[i].memoryTotal, c.expected[i].memoryTotal) << c.what << " " << i;
      EXPECT_EQ(list[i].memoryUsed, c.expected[i].memoryUsed) << c.what << " " << i;
      ASSERT_EQ(list[i].usage.has_value(), c.expected[i].usage.has_value()) << c.what << " " << i;
      if (list[i].usage) {
        EXPECT_NEAR(*list[i].usage, *c.expected[i].usage, 1e-9) << c.what << " " << i;
      }
    }
  }
  EXPECT_TRUE(gpu_adapters_from_counters({}, previous, now).empty()) << "DXGI listed nothing";
}

}  // namespace
}  // namespace norvane::gpu

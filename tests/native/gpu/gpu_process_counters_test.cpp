#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu_process_counters.h"

namespace norvane::gpu {
namespace {

constexpr uint64_t kLuid = 0x0000C3A1;  // luid_0x00000000_0x0000C3A1
constexpr uint64_t kOtherLuid = 0x00000001'0000D00Dull;
constexpr uint64_t kTicksPerSecond = 10'000'000;  // a tick is the running time's 100 ns
constexpr uint64_t kSecond = 10'000'000;          // in 100 ns units

std::string engine(uint32_t pid, uint32_t eng, uint32_t phys = 0,
                   const char* luid = "0x00000000_0x0000C3A1") {
  return "pid_" + std::to_string(pid) + "_luid_" + luid + "_phys_" + std::to_string(phys) +
         "_eng_" + std::to_string(eng) + "_engtype_3D";
}
std::string memory(uint32_t pid, uint32_t phys = 0, const char* luid = "0x00000000_0x0000C3A1") {
  return "pid_" + std::to_string(pid) + "_luid_" + luid + "_phys_" + std::to_string(phys);
}

const std::vector<DxgiAdapter> kAdapters = {
    {kOtherLuid, "Second GPU", 0, false},
    {0x99, "Microsoft Basic Render Driver", 0, true},
    {kLuid, "First GPU", 8ull << 30, false},
};

GpuProcessCounterReading at(uint64_t ticks, std::vector<CounterInstanceValue> engines,
                            std::vector<CounterInstanceValue> dedicated = {},
                            std::vector<CounterInstanceValue> shared = {}) {
  return GpuProcessCounterReading{ticks, kTicksPerSecond, std::move(engines), std::move(dedicated),
                                  std::move(shared)};
}

TEST(GpuProcessMemoryInstance, NamesOfProcessMemoryAndNothingElse) {
  struct Case {
    std::string name;
    std::optional<GpuProcessMemoryInstance> expected;
  };
  const std::vector<Case> cases = {
      {"pid_1234_luid_0x00000000_0x0000C3A1_phys_0", GpuProcessMemoryInstance{1234, kLuid, 0}},
      {"pid_4_luid_0x00000001_0x0000d00d_phys_2", GpuProcessMemoryInstance{4, kOtherLuid, 2}},
      {"pid_4294967295_luid_0x0_0x1_phys_0", GpuProcessMemoryInstance{4294967295u, 1, 0}},
      // An engine's name, an adapter's name, and broken ones.
      {engine(4, 0), std::nullopt},
      {"luid_0x00000000_0x0000C3A1_phys_0", std::nullopt},
      {"pid_4294967296_luid_0x0_0x1_phys_0", std::nullopt},
      {"pid__luid_0x0_0x1_phys_0", std::nullopt},
      {"pid_-1_luid_0x0_0x1_phys_0", std::nullopt},
      {"pid_12a_luid_0x0_0x1_phys_0", std::nullopt},
      {"pid_12_luid_0x0_0x1_phys_", std::nullopt},
      {"pid_12_luid_0x0_0x1_phys_0_", std::nullopt},
      {"pid_12_luid_0x0_phys_0", std::nullopt},
      {"pid_12_luid_0x_0x1_phys_0", std::nullopt},
      {"pid_12", std::nullopt},
      {"pid_", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_gpu_process_memory_instance(c.name);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->pid, c.expected->pid) << c.name;
      EXPECT_EQ(got->luid, c.expected->luid) << c.name;
      EXPECT_EQ(got->physical, c.expected->physical) << c.name;
    }
  }
}

TEST(GpuProcessReadings, SummedPerProcessAndAdapterWithTheBusiestEnginesShare) {
  const GpuProcessCounterReading before =
      at(0, {{engine(40, 0), 1 * kSecond},
             {engine(40, 3), 0},
             {engine(40, 1, 1), 0},
             {engine(7, 0, 0, "0x00000001_0x0000D00D"), 5 * kSecond}});
  // Two seconds pass. Process 40: engine 0 ran 0.5 s, engine 3 ran 1.5 s, physical adapter 1's
  // engine 1 ran 1 s; process 7 on the other adapter ran 2 s.
  const GpuProcessCounterReading now =
      at(2 * kTicksPerSecond,
         {{engine(40, 0), 1 * kSecond + kSecond / 2},
          {engine(40, 3), kSecond + kSecond / 2},
          {engine(40, 1, 1), kSecond},
          {engine(7, 0, 0, "0x00000001_0x0000D00D"), 7 * kSecond},
          // New since the older reading: counted in the seconds, not in the share.
          {engine(40, 5), 4 * kSecond},
          {"garbage_name", 99 * kSecond}},
         {{memory(40), 1000},
          {memory(40, 1), 24},
          {memory(9), 512},
          {memory(7, 0, "0x00000001_0x0000D00D"), 2048},
          {"pid_x_luid", 5}},
         {{memory(40), 300}, {memory(9), 64}});
  const auto list = gpu_process_readings(kAdapters, &before, now);
  ASSERT_EQ(list.size(), 3u);
  // DXGI's order of adapters, then by pid; the software renderer has none.
  EXPECT_EQ(list[0].adapter, "Second GPU");
  EXPECT_EQ(list[0].pid, 7u);
  EXPECT_DOUBLE_EQ(*list[0].engineSeconds, 7.0);
  EXPECT_DOUBLE_EQ(*list[0].usage, 100.0);
  EXPECT_EQ(*list[0].dedicatedBytes, 2048u);
  EXPECT_FALSE(list[0].sharedBytes);

  EXPECT_EQ(list[1].adapter, "First GPU");
  EXPECT_EQ(list[1].pid, 9u);  // memory only: no engine figures
  EXPECT_FALSE(list[1].engineSeconds);
  EXPECT_FALSE(list[1].usage);
  EXPECT_EQ(*list[1].dedicatedBytes, 512u);
  EXPECT_EQ(*list[1].sharedBytes, 64u);

  EXPECT_EQ(list[2].pid, 40u);
  EXPECT_DOUBLE_EQ(*list[2].engineSeconds, 1.5 + 1.5 + 1.0 + 4.0);
  EXPECT_DOUBLE_EQ(*list[2].usage, 75.0);  // engine 3: 1.5 s of 2 s
  EXPECT_EQ(*list[2].dedicatedBytes, 1024u);
  EXPECT_EQ(*list[2].sharedBytes, 300u);
}

TEST(GpuProcessReadings, NoShareWithoutAnIntervalToDivideOrAnInstanceInBoth) {
  const GpuProcessCounterReading first = at(100, {{engine(40, 0), kSecond}});
  struct Case {
    const char* what;
    GpuProcessCounterReading now;
    const GpuProcessCounterReading* previous;
  };
  GpuProcessCounterReading other_rate = at(200, {{engine(40, 0), 2 * kSecond}});
  other_rate.ticksPerSecond = 1000;
  GpuProcessCounterReading no_rate = at(200, {{engine(40, 0), 2 * kSecond}});
  no_rate.ticksPerSecond = 0;
  const std::vector<Case> cases = {
      {"first reading", at(200, {{engine(40, 0), 2 * kSecond}}), nullptr},
      {"clock did not advance", at(100, {{engine(40, 0), 2 * kSecond}}), &first},
      {"clock went back", at(50, {{engine(40, 0), 2 * kSecond}}), &first},
      {"other clock rate", other_rate, &first},
      {"unknown clock rate", no_rate, &first},
      {"time went backwards (a reused name)", at(200, {{engine(40, 0), kSecond / 2}}), &first},
      {"engine new since the older reading", at(200, {{engine(40, 1), kSecond}}), &first},
  };
  for (const Case& c : cases) {
    const auto list = gpu_process_readings(kAdapters, c.previous, c.now);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_FALSE(list[0].usage) << c.what;
    EXPECT_TRUE(list[0].engineSeconds) << c.what;
  }
}

TEST(GpuProcessReadings, NothingOnAdaptersDxgiDoesNotName) {
  const GpuProcessCounterReading now = at(1, {{engine(40, 0, 0, "0x00000000_0x00000099"), kSecond}},
                                          {{memory(41, 0, "0x00000000_0x00000077"), 10}});
  EXPECT_TRUE(gpu_process_readings(kAdapters, nullptr, now).empty());
  EXPECT_TRUE(gpu_process_readings({}, nullptr, at(1, {{engine(40, 0), kSecond}})).empty());
}

}  // namespace
}  // namespace norvane::gpu

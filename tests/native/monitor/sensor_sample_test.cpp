/*
 * Tests how raw sensor answers become the temperature and power parts of a monitor sample. Both
 * functions under test return an optional, so the cases keep apart an absent result, where nothing
 * could be read, from a present one whose list may be empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "monitor/sample_compute.h"

namespace norvane::monitor {
namespace {

gpu::GpuAdapterReading adapter(const char* name, std::optional<double> celsius) {
  gpu::GpuAdapterReading reading;
  reading.name = name;
  reading.temperature = celsius;
  return reading;
}

TEST(TemperatureSamples, ZonesThenGpusAndAbsentWhereTheSystemGivesNone) {
  const std::vector<gpu::GpuAdapterReading> gpus = {adapter("RTX A", 61.0),
                                                    adapter("RTX B", std::nullopt)};
  // 320 kelvins give 320 - 273.15 = 46.85 degrees Celsius; the zone at 0 has no sensor and yields
  // no sample.
  const std::vector<gpu::CounterInstanceValue> zones = {{"\\_TZ.THM0", 320}, {"\\_TZ.NONE", 0}};
  const auto both = temperature_samples(zones, gpus);
  // ASSERT and not EXPECT, because the lines below dereference the optional and index into the
  // list.
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].name, "\\_TZ.THM0");
  EXPECT_NEAR((*both)[0].celsius, 46.85, 1e-9);
  EXPECT_EQ((*both)[0].source, "thermalZone");
  EXPECT_EQ((*both)[1].name, "RTX A");
  EXPECT_EQ((*both)[1].celsius, 61.0);
  EXPECT_EQ((*both)[1].source, "gpu");

  // The zones read, none with a sensor: an empty list, the system was asked.
  const auto none = temperature_samples(std::vector<gpu::CounterInstanceValue>{{"\\_TZ.X", 0}}, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Neither source: absent.
  EXPECT_FALSE(temperature_samples(std::nullopt, {adapter("RTX B", std::nullopt)}));
  // One GPU with a reading is enough for a result, even without zones.
  const auto gpu_only = temperature_samples(std::nullopt, gpus);
  ASSERT_TRUE(gpu_only);
  EXPECT_EQ(gpu_only->size(), 1u);
}

TEST(PowerSample, StatusAndBatteriesOnlyWhereTheStatusWasRead) {
  EXPECT_FALSE(power_sample(std::nullopt, {}));
  const auto mains = power_sample(sensors::PowerStatusAnswer{1, 128, 255, 0xFFFFFFFF}, {});
  ASSERT_TRUE(mains);
  EXPECT_EQ(mains->status.onBattery, false);
  EXPECT_FALSE(mains->status.percent);
  EXPECT_TRUE(mains->batteries.empty());
  // The battery with an empty name is named after its index, 0; empty byte vectors do not keep a
  // battery out of the list.
  const auto two =
      power_sample(sensors::PowerStatusAnswer{0, 0, 42, 4536},
                   {sensors::BatteryAnswer{"", {}, {}}, sensors::BatteryAnswer{"BAT", {}, {}}});
  ASSERT_TRUE(two);
  ASSERT_EQ(two->batteries.size(), 2u);
  EXPECT_EQ(two->batteries[0].name, "Battery 0");
  EXPECT_EQ(two->batteries[1].name, "BAT");
}

}  // namespace
}  // namespace norvane::monitor

/*
 * Tests the conversion of thermal zone readings from kelvins to degrees Celsius, in input order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensors/thermal_zones.h"

namespace norvane::sensors {
namespace {

TEST(ZoneTemperatures, KelvinsToCelsiusLeavingOutZonesWithoutASensor) {
  // The zone at 0 and the one without a name are dropped, leaving three of five; 273 gives 273 -
  // 273.15 = -0.15, so a negative result is kept.
  const std::vector<gpu::CounterInstanceValue> kelvins = {
      {"\\_TZ.THM0", 300}, {"\\_TZ.CPUZ", 0}, {"", 310}, {"\\_TZ.TZ01", 273}, {"\\_TZ.GFXZ", 373}};
  const auto zones = zone_temperatures(kelvins);
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_EQ(zones[0].name, "\\_TZ.THM0");
  EXPECT_NEAR(zones[0].celsius, 26.85, 1e-9);
  EXPECT_EQ(zones[1].name, "\\_TZ.TZ01");
  EXPECT_NEAR(zones[1].celsius, -0.15, 1e-9);
  EXPECT_EQ(zones[2].name, "\\_TZ.GFXZ");
  EXPECT_NEAR(zones[2].celsius, 99.85, 1e-9);
  EXPECT_TRUE(zone_temperatures({}).empty());
}

}  // namespace
}  // namespace norvane::sensors

/*
 * Turns raw zone readings into named Celsius values, dropping the unusable ones, so the result can
 * be shorter than the input; 300 K becomes 26.85.
 */
#include "sensors/thermal_zones.h"

namespace norvane::sensors {

double celsius_from_kelvin(double kelvin) {
  return kelvin - 273.15;
}

std::vector<ZoneTemperature> zone_temperatures(
    const std::vector<gpu::CounterInstanceValue>& kelvins) {
  std::vector<ZoneTemperature> list;
  for (const gpu::CounterInstanceValue& zone : kelvins) {
    if (zone.value == 0 || zone.instance.empty()) {
      continue;
    }
    list.push_back({zone.instance, celsius_from_kelvin(static_cast<double>(zone.value))});
  }
  return list;
}

}  // namespace norvane::sensors

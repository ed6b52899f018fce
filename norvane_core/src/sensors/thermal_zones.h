#pragma once
// Temperatures of the ACPI thermal zones, from the "Thermal Zone Information" performance
// counters, which any user may read (WMI's thermal class needs an administrator). Pure.
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu_process_counters.h"  // CounterInstanceValue

namespace norvane::sensors {

struct ZoneTemperature {
  std::string name;  // the counter instance, the zone's ACPI path ("\_TZ.THM0")
  double celsius = 0;
};

// Each zone of the "Temperature" counter (whole kelvins), in Celsius, in the counter's order. A
// zone that reads 0 K has no sensor behind it (firmware fills in nothing) and is left out, as is
// one without a name.
std::vector<ZoneTemperature> zone_temperatures(
    const std::vector<gpu::CounterInstanceValue>& kelvins);

// Celsius of a reading in kelvins.
double celsius_from_kelvin(double kelvin);

}  // namespace norvane::sensors

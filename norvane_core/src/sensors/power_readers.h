#pragma once
// The power readers: the system's power status and each battery's answers, as the system gives
// them (power_compute.h reads them). Windows only.
#include <optional>
#include <vector>

#include "sensors/power_compute.h"

namespace norvane::sensors {

// GetSystemPowerStatus; nothing when it fails.
std::optional<PowerStatusAnswer> read_power_status();

// Every battery device the system lists (SetupDi, the battery device class), each asked through
// its driver for its tag, its BATTERY_INFORMATION and device name, and its BATTERY_STATUS; a
// battery that cannot be opened or has no tag (a slot without a battery) is left out, a query
// that fails leaves its answer empty. Empty where the system lists none (Wine).
std::vector<BatteryAnswer> read_battery_answers();

}  // namespace norvane::sensors

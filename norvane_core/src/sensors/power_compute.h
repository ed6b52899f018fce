#pragma once
// The machine's power source and batteries, from the system's answers as Windows documents them:
// GetSystemPowerStatus's fields, and the battery driver's BATTERY_INFORMATION and BATTERY_STATUS
// read from their bytes. Pure; every value the system marks unknown is absent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane::sensors {

// SYSTEM_POWER_STATUS's fields as the system filled them.
struct PowerStatusAnswer {
  uint8_t acLineStatus = 255;             // 0 offline, 1 online, 255 unknown
  uint8_t batteryFlag = 255;              // 128: no system battery; 255: unknown
  uint8_t batteryLifePercent = 255;       // 0-100, 255 unknown
  uint32_t batteryLifeTime = 0xFFFFFFFF;  // seconds, 0xFFFFFFFF (-1) unknown
};

struct PowerStatus {
  std::optional<bool> onBattery;
  std::optional<double> percent;           // 0-100
  std::optional<double> remainingSeconds;  // of battery life at the present use
};

// onBattery from the line status (absent unless 0 or 1); percent absent when 255 (or any value
// above 100) or when the flag says there is no system battery; the remaining time absent when
// unknown.
PowerStatus power_status_from(const PowerStatusAnswer& answer);

// One battery's answers: the BATTERY_INFORMATION and BATTERY_STATUS bytes, each empty when its
// query failed, and the device name the driver gave (empty when none).
struct BatteryAnswer {
  std::string name;
  std::vector<unsigned char> information;  // 36 bytes when given
  std::vector<unsigned char> status;       // 16 bytes when given
};

struct Battery {
  std::string name;
  // Milliwatt-hours; absent where the battery reports relative capacities (its units are then
  // not mWh) or the value is unknown.
  std::optional<double> designCapacity, fullCapacity, remainingCapacity;
  std::optional<double> rate;     // mW, negative while discharging; absent when unknown
  std::optional<double> voltage;  // mV; absent when unknown
};

constexpr size_t kBatteryInformationBytes = 36;
constexpr size_t kBatteryStatusBytes = 16;

// One battery from its answers: capacities from the information (designed at offset 12, full
// charge at 16, relative when the capabilities at 0 have 0x40000000), remaining capacity, voltage
// and rate from the status (at 4, 8, 12; 0xFFFFFFFF unknown for the first two, 0x80000000 for the
// rate). A short answer counts as none. Without a name from the driver it is "Battery <index>".
Battery battery_from(const BatteryAnswer& answer, size_t index);

}  // namespace norvane::sensors

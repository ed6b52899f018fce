/*
 * Turns raw power answers into optional readings, testing each field against its unknown marker
 * before it is copied. power_status_from handles the single machine-wide answer. battery_from
 * handles one battery's two byte blocks and looks at the information block first, because that
 * block decides whether the capacities and the rate have a known unit.
 */
#include "sensors/power_compute.h"

#include "common/little_endian.h"

namespace norvane::sensors {
namespace {

constexpr uint8_t kUnknownByte = 255;
constexpr uint8_t kNoSystemBattery = 128;
constexpr uint32_t kUnknownLifeTime = 0xFFFFFFFF;
constexpr uint32_t kCapacityRelative = 0x40000000;  // BATTERY_CAPACITY_RELATIVE
constexpr uint32_t kUnknownCapacity = 0xFFFFFFFF;   // BATTERY_UNKNOWN_CAPACITY
constexpr uint32_t kUnknownVoltage = 0xFFFFFFFF;    // BATTERY_UNKNOWN_VOLTAGE
constexpr uint32_t kUnknownRate = 0x80000000;       // BATTERY_UNKNOWN_RATE

std::optional<double> capacity(uint32_t value) {
  if (value == kUnknownCapacity) {
    return std::nullopt;
  }
  return static_cast<double>(value);
}

}  // namespace

PowerStatus power_status_from(const PowerStatusAnswer& answer) {
  PowerStatus status;
  if (answer.acLineStatus == 0 || answer.acLineStatus == 1) {
    status.onBattery = answer.acLineStatus == 0;
  }
  // A percentage of 255 already fails the range test; the flag matters for a value such as 0 with
  // flag 128, which would otherwise pass for an empty battery.
  if (answer.batteryLifePercent <= 100 && answer.batteryFlag != kNoSystemBattery &&
      answer.batteryFlag != kUnknownByte) {
    status.percent = answer.batteryLifePercent;
  }
  if (answer.batteryLifeTime != kUnknownLifeTime) {
    status.remainingSeconds = answer.batteryLifeTime;
  }
  return status;
}

Battery battery_from(const BatteryAnswer& answer, size_t index) {
  Battery battery;
  battery.name = answer.name.empty() ? "Battery " + std::to_string(index) : answer.name;
  bool relative = false;
  if (answer.information.size() >= kBatteryInformationBytes) {
    const unsigned char* info = answer.information.data();
    relative = (load32(info) & kCapacityRelative) != 0;
    if (!relative) {
      battery.designCapacity = capacity(load32(info + 12));
      battery.fullCapacity = capacity(load32(info + 16));
    }
  }
  if (answer.status.size() >= kBatteryStatusBytes) {
    const unsigned char* status = answer.status.data();
    // Without the information the units are not known to be mWh.
    if (!relative && answer.information.size() >= kBatteryInformationBytes) {
      battery.remainingCapacity = capacity(load32(status + 4));
      const uint32_t rate = load32(status + 12);
      if (rate != kUnknownRate) {
        // The field carries a signed number: 0xFFFFFC18 becomes -1000, a discharge of 1000 mW. The
        // marker is tested before the cast, since 0x80000000 would otherwise come out as
        // -2147483648.
        battery.rate = static_cast<double>(static_cast<int32_t>(rate));
      }
    }
    // Voltage does not depend on the capacity units, so it is read even when the information is
    // short or relative.
    const uint32_t voltage = load32(status + 8);
    if (voltage != kUnknownVoltage) {
      battery.voltage = voltage;
    }
  }
  return battery;
}

}  // namespace norvane::sensors

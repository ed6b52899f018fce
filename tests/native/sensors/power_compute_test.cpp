/*
 * Tests the decoding of what Windows reports about mains power and batteries. Helpers lay out the
 * battery answers byte by byte and the cases pass them through battery_from, while
 * power_status_from gets plain numbers. The common rule is that a value marked as unknown, or one
 * whose unit or bytes are missing, comes back as an absent optional and not as zero or as the
 * marker number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sensors/power_compute.h"

namespace norvane::sensors {
namespace {

// Writes the low byte first whatever the host's byte order: 300 becomes 2C 01 00 00. The vector
// must already hold at + 4 bytes, as it is not grown here.
void put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// BATTERY_INFORMATION: Capabilities, Technology, Reserved[3], Chemistry[4], DesignedCapacity,
// FullChargedCapacity, DefaultAlert1, DefaultAlert2, CriticalBias, CycleCount.
std::vector<unsigned char> information(uint32_t capabilities, uint32_t designed, uint32_t full) {
  // The zero fill also supplies the fields not set below: the reserved bytes and CriticalBias at
  // offset 28.
  std::vector<unsigned char> bytes(kBatteryInformationBytes, 0);
  put32(bytes, 0, capabilities);
  bytes[4] = 1;  // rechargeable
  bytes[8] = 'L', bytes[9] = 'I', bytes[10] = 'O', bytes[11] = 'N';
  put32(bytes, 12, designed);
  put32(bytes, 16, full);
  put32(bytes, 20, 300);  // alerts and bias: not read
  put32(bytes, 24, 150);
  put32(bytes, 32, 417);  // cycle count
  return bytes;
}

// BATTERY_STATUS: PowerState, Capacity, Voltage, Rate.
std::vector<unsigned char> status(uint32_t state, uint32_t capacity, uint32_t voltage,
                                  uint32_t rate) {
  std::vector<unsigned char> bytes(kBatteryStatusBytes, 0);
  put32(bytes, 0, state);
  put32(bytes, 4, capacity);
  put32(bytes, 8, voltage);
  put32(bytes, 12, rate);
  return bytes;
}

TEST(PowerStatus, UnknownValuesAreAbsent) {
  struct Case {
    PowerStatusAnswer answer;
    std::optional<bool> onBattery;
    std::optional<double> percent, remaining;
  };
  // The answer holds line status, battery flag, percent and seconds left. An unknown flag also
  // voids the percent: {0, 255, 50, 60} loses its 50 but keeps the 60 seconds. Zero seconds or
  // zero percent is a real value and must stay present.
  const std::vector<Case> cases = {
      // A desktop on mains without a battery (what Wine answers without one).
      {{1, 128, 255, 0xFFFFFFFF}, false, std::nullopt, std::nullopt},
      {{0, 0, 42, 4536}, true, 42.0, 4536.0},
      {{1, 8, 100, 0xFFFFFFFF}, false, 100.0, std::nullopt},  // charging, full
      {{255, 255, 255, 0xFFFFFFFF}, std::nullopt, std::nullopt, std::nullopt},
      {{2, 1, 101, 0}, std::nullopt, std::nullopt, 0.0},  // out of range line status and percent
      {{0, 255, 50, 60}, true, std::nullopt, 60.0},       // unknown battery flag
      {{0, 4, 0, 30}, true, 0.0, 30.0},                   // critical, empty
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const PowerStatus got = power_status_from(cases[i].answer);
    EXPECT_EQ(got.onBattery, cases[i].onBattery) << i;
    EXPECT_EQ(got.percent, cases[i].percent) << i;
    EXPECT_EQ(got.remainingSeconds, cases[i].remaining) << i;
  }
}

TEST(Battery, CapacitiesRateAndVoltageAsTheDriverReportsThem) {
  struct Case {
    const char* what;
    BatteryAnswer answer;
    std::optional<double> design, full, remaining, rate, voltage;
  };
  // The rate is signed: -9500 is stored as 0xFFFFDAE4 and must come back negative. Its unknown
  // marker is 0x80000000, while capacities and voltage use 0xFFFFFFFF. Without the information
  // block the capacity unit is not known, so remaining capacity and rate are dropped and only the
  // voltage stays. The short answers are one byte under the 36 and 16 bytes of the two structures;
  // their 0x01 filling would give a voltage if the length were not checked.
  const std::vector<Case> cases = {
      {"discharging",
       {"DELL 7FHR", information(0x80000000, 56000, 51200),
        status(2, 23040, 11400, static_cast<uint32_t>(-9500))},
       56000.0,
       51200.0,
       23040.0,
       -9500.0,
       11400.0},
      {"charging",
       {"B1", information(0x80000000, 56000, 51200), status(4, 30000, 12600, 25000)},
       56000.0,
       51200.0,
       30000.0,
       25000.0,
       12600.0},
      {"unknown values",
       {"B2", information(0x80000000, 0xFFFFFFFF, 0xFFFFFFFF),
        status(1, 0xFFFFFFFF, 0xFFFFFFFF, 0x80000000)},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      // Relative capacities are not in mWh: only the voltage keeps its unit.
      {"relative",
       {"B3", information(0x40000000, 100, 100), status(2, 42, 11000, static_cast<uint32_t>(-5))},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       11000.0},
      {"no information",
       {"B4", {}, status(2, 20000, 11000, static_cast<uint32_t>(-5000))},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       11000.0},
      {"no status",
       {"B5", information(0, 40000, 39000), {}},
       40000.0,
       39000.0,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"short answers",
       {"B6", std::vector<unsigned char>(35, 0xFF), std::vector<unsigned char>(15, 0x01)},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The index counts only when the name is empty, so 0 does for every case here.
    const Battery got = battery_from(c.answer, 0);
    EXPECT_EQ(got.name, c.answer.name) << c.what;
    EXPECT_EQ(got.designCapacity, c.design) << c.what;
    EXPECT_EQ(got.fullCapacity, c.full) << c.what;
    EXPECT_EQ(got.remainingCapacity, c.remaining) << c.what;
    EXPECT_EQ(got.rate, c.rate) << c.what;
    EXPECT_EQ(got.voltage, c.voltage) << c.what;
  }
  EXPECT_EQ(battery_from({"", {}, {}}, 2).name, "Battery 2");
}

}  // namespace
}  // namespace norvane::sensors

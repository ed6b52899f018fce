// A battery driver's answers read from their bytes: whatever their length and content, a battery
// comes out, with capacities and a rate only from a whole information answer that does not say
// its capacities are relative, and never a value the driver marks unknown. Input: a byte giving
// the information answer's length (0-40), that many bytes, then the status answer's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fuzz_input.h"
#include "common/little_endian.h"
#include "sensors/power_compute.h"

using norvane::fuzz::FuzzInput;
using norvane::sensors::battery_from;
using norvane::sensors::BatteryAnswer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  BatteryAnswer answer;
  const size_t info_size = input.count(40);
  for (size_t i = 0; i < info_size; ++i) {
    answer.information.push_back(input.byte());
  }
  while (!input.empty()) {
    answer.status.push_back(input.byte());
  }
  const auto battery = battery_from(answer, 3);
  FUZZ_CHECK(battery.name == "Battery 3");
  const bool whole = answer.information.size() >= norvane::sensors::kBatteryInformationBytes;
  const bool relative = whole && (norvane::load32(answer.information.data()) & 0x40000000u) != 0;
  if (!whole || relative) {
    FUZZ_CHECK(!battery.designCapacity && !battery.fullCapacity && !battery.remainingCapacity &&
               !battery.rate);
  }
  for (const auto& value :
       {battery.designCapacity, battery.fullCapacity, battery.remainingCapacity, battery.voltage}) {
    FUZZ_CHECK(!value || *value != 4294967295.0);
  }
  FUZZ_CHECK(!battery.rate || *battery.rate != -2147483648.0);
  const bool status = answer.status.size() >= norvane::sensors::kBatteryStatusBytes;
  FUZZ_CHECK(battery.voltage.has_value() ==
             (status && norvane::load32(answer.status.data() + 8) != 0xFFFFFFFFu));
  return 0;
}

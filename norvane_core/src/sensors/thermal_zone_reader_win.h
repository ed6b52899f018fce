#pragma once
// The thermal zones' temperatures through "\Thermal Zone Information(*)\Temperature", one PDH
// query kept open for the reader's life. Windows only.
#include <optional>
#include <vector>

#include "common/pdh_win.h"
#include "gpu/gpu_process_counters.h"  // CounterInstanceValue

namespace norvane::sensors {

class ThermalZoneReader {
 public:
  // Opens the query with the counter by its English name; where it cannot be added (Wine, a
  // machine without ACPI thermal zones) the query is closed at once and nothing is ever read.
  ThermalZoneReader();

  // Every zone's raw value, whole kelvins; nothing where the counter cannot be read.
  std::optional<std::vector<gpu::CounterInstanceValue>> read();

 private:
  win::PdhQuery query_;
  PDH_HCOUNTER temperature_ = nullptr;  // owned by the query
};

}  // namespace norvane::sensors

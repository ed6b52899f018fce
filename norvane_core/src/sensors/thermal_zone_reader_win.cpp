/*
 * Keeps one PDH query with a wildcard counter open, and on each read collects a fresh sample and
 * returns the raw number of every instance.
 */
#include "sensors/thermal_zone_reader_win.h"

#include "common/debug_win.h"
#include "common/pdh_raw_array_win.h"

namespace norvane::sensors {

ThermalZoneReader::ThermalZoneReader() {
  win::PdhQuery query;
  if (const PDH_STATUS status = PdhOpenQueryW(nullptr, 0, query.receive());
      status != ERROR_SUCCESS) {
    win::debug_fallback("thermal zones", "PdhOpenQueryW", static_cast<uint32_t>(status));
    return;
  }
  PDH_HCOUNTER counter = nullptr;
  if (const PDH_STATUS status = PdhAddEnglishCounterW(
          query.get(), L"\\Thermal Zone Information(*)\\Temperature", 0, &counter);
      status != ERROR_SUCCESS) {
    win::debug_fallback("thermal zones", "PdhAddEnglishCounterW", static_cast<uint32_t>(status));
    return;
  }
  // The member is set only after the counter was added, so read's single test of query_ also
  // vouches for temperature_.
  query_ = std::move(query);
  temperature_ = counter;
}

std::optional<std::vector<gpu::CounterInstanceValue>> ThermalZoneReader::read() {
  if (!query_) {
    return std::nullopt;
  }
  // Collecting comes first because the raw items are those of the latest collection; one is
  // enough, as no rate is worked out between two samples.
  if (PdhCollectQueryData(query_.get()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const auto items = win::pdh_raw_items(temperature_);
  if (!items) {
    return std::nullopt;
  }
  std::vector<gpu::CounterInstanceValue> list;
  for (const win::PdhRawItem& item : *items) {
    list.push_back({item.instance, win::pdh_count(item.value.FirstValue)});
  }
  return list;
}

}  // namespace norvane::sensors

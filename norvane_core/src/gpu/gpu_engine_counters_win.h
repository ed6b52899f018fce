#pragma once
// The Windows side of the GPU performance counters: a PDH query kept open across readings, and
// the DXGI adapter list. Windows only.
#include <optional>
#include <vector>

#include "common/pdh_win.h"
#include "gpu/gpu_engine_counters.h"

namespace norvane::gpu {

class GpuCounterQuery {
 public:
  // A query with "\GPU Engine(*)\Running Time" and "\GPU Adapter Memory(*)\Dedicated Usage",
  // every instance of each through the wildcard (PDH lists the instances afresh at each
  // collection, so processes that start later are seen); English names, so that any display
  // language finds them. Nothing when either cannot be added (Windows before 10 1709, or Wine,
  // which has no GPU counters). The objects are never enumerated: PdhEnumObjects kills a
  // process under Wine.
  static std::optional<GpuCounterQuery> open();

  // Collects the query once, reads the clock, and copies both counters' raw values of every
  // instance that has one; nothing when the collection or a copy fails.
  std::optional<GpuCounterReading> collect() const;

 private:
  GpuCounterQuery(win::PdhQuery query, PDH_HCOUNTER engines, PDH_HCOUNTER memory)
      : query_(std::move(query)), engines_(engines), memory_(memory) {}

  win::PdhQuery query_;
  PDH_HCOUNTER engines_;  // owned by the query
  PDH_HCOUNTER memory_;   // owned by the query
};

// The adapters DXGI enumerates (dxgi.dll loaded for the call and released after it); empty when
// it cannot be loaded or asked.
std::vector<DxgiAdapter> read_dxgi_adapters();

}  // namespace norvane::gpu

#include "common/sleep.h"
#include "host_processor/cpu_compute.h"
#include "host_processor/cpu_info.h"
#include "host_processor/cpu_readers.h"
#include "host_processor/cpu_state_win.h"

namespace norvane {
namespace {

// Entry 0 of the state. Without a performance-counter query the state has no entries; the first
// processor is then read directly, so that the brand text and the clock are reported all the same.
CpuEntry first_processor(const CpuState& state) {
  if (!state.entries().empty()) {
    return state.entries().front();
  }
  const std::vector<CpuEntry> entries = read_cpu_entries(CpuClocks::Read);
  return entries.empty() ? CpuEntry{} : entries.front();
}

}  // namespace

uint64_t physical_core_count() {
  return physical_cores_from(read_logical_processor_information(), read_logical_processor_count());
}

CpuInfo collect_cpu_info() {
  CpuState state;
  state.refresh(CpuClocks::Read);
  sleep_at_least(kCpuLoadWindow);
  state.refresh(CpuClocks::Skip);
  return cpu_info_from(first_processor(state), physical_core_count(),
                       read_logical_processor_count(), state.global_usage());
}

}  // namespace norvane

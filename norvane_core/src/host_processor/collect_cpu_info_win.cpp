#include "common/windowed.h"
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

namespace {

// The state after the baseline; the load is that of the second refresh.
class CpuSecondReading final : public SecondReading<CpuInfo> {
 public:
  CpuSecondReading() { state_.refresh(CpuClocks::Read); }

  CpuInfo take() override {
    state_.refresh(CpuClocks::Skip);
    return cpu_info_from(first_processor(state_), physical_core_count(),
                         read_logical_processor_count(), state_.global_usage());
  }

 private:
  CpuState state_;
};

}  // namespace

FirstReading<CpuInfo> read_cpu_info_first() {
  return {kCpuLoadWindow, std::make_unique<CpuSecondReading>()};
}

CpuInfo collect_cpu_info() {
  return across_window(read_cpu_info_first());
}

}  // namespace norvane

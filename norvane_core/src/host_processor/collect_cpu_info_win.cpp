#include <windows.h>

#include "host_processor/cpu_compute.h"
#include "host_processor/cpu_info.h"
#include "host_processor/cpu_readers.h"
#include "host_processor/cpu_state_win.h"

namespace norvane {

uint64_t physical_core_count() {
  return physical_cores_from(read_logical_processor_information(), read_logical_processor_count());
}

CpuInfo collect_cpu_info() {
  CpuState state;
  state.refresh(true);
  // The load is measured over this window; the second refresh reads its end.
  Sleep(200);
  state.refresh(false);
  // Without a performance-counter query the state has no entries: the first processor is then
  // read directly, so that the brand text and the clock are reported all the same.
  const CpuEntry first = state.entries().empty()
                             ? [] {
                                 const auto entries = read_cpu_entries(true);
                                 return entries.empty() ? CpuEntry{} : entries.front();
                               }()
                             : state.entries().front();
  return cpu_info_from(first, physical_core_count(), read_logical_processor_count(),
                       state.global_usage());
}

}  // namespace norvane

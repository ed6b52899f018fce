#include <windows.h>

#include <chrono>

#include "common/sleep.h"
#include "common/win_time.h"
#include "host_processor/memory_readers.h"
#include "host_processor/process_compute.h"
#include "host_processor/process_info.h"
#include "host_processor/process_table.h"

namespace norvane {

ProcessInfo collect_process_info(uint32_t pid) {
  // The record needs no I/O counters, so none are read.
  ProcessRefreshKind kind;
  kind.cpu = true;
  kind.memory = true;
  const ProcessSelection selection = ProcessSelection::only({pid});

  ProcessTable table;
  // The first refresh only takes the baseline of the process's and the system's times; the
  // second, a window later, turns their deltas into the figure. No wait for an identifier that
  // no process has.
  table.refresh(selection, kind);
  if (table.find(pid) != nullptr) {
    sleep_at_least(kProcessCpuWindow);
    table.refresh(selection, kind);
  }

  const uint64_t total_physical = read_physical_memory().total;
  const ProcessEntry* entry = table.find(pid);
  return process_info_from(pid, entry, total_physical, read_unix_now_seconds());
}

}  // namespace norvane

#include <windows.h>

#include <chrono>

#include "common/sleep.h"
#include "host_processor/memory_readers.h"
#include "host_processor/process_compute.h"
#include "host_processor/process_info.h"
#include "host_processor/process_table.h"

namespace norvane {
namespace {

// Seconds since 1970 from GetSystemTimePreciseAsFileTime.
uint64_t read_unix_now_seconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return unix_seconds_from_filetime(
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

}  // namespace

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
    sleep_at_least(std::chrono::nanoseconds(kCpuFigureWindowNs));
    table.refresh(selection, kind);
  }

  const uint64_t total_physical = read_physical_memory().total;
  const ProcessEntry* entry = table.find(pid);
  return process_info_from(pid, entry, total_physical, read_unix_now_seconds());
}

}  // namespace norvane

#include <windows.h>

#include <chrono>

#include "common/windowed.h"
#include "common/win_time.h"
#include "host_processor/memory_readers.h"
#include "host_processor/process_compute.h"
#include "host_processor/process_info.h"
#include "host_processor/process_table.h"

namespace norvane {

namespace {

// The table after the baseline of the process's and the system's times; the second refresh, a
// window later, turns their deltas into the figure.
class ProcessSecondReading final : public SecondReading<ProcessInfo> {
 public:
  explicit ProcessSecondReading(uint32_t pid)
      : pid_(pid), selection_(ProcessSelection::only({pid})) {
    // The record needs no I/O counters, so none are read.
    kind_.cpu = true;
    kind_.memory = true;
    table_.refresh(selection_, kind_);
  }

  // No window for an identifier that no process has.
  bool found() const { return table_.find(pid_) != nullptr; }

  ProcessInfo take() override {
    if (found()) {
      table_.refresh(selection_, kind_);
    }
    const uint64_t total_physical = read_physical_memory().total;
    return process_info_from(pid_, table_.find(pid_), total_physical, read_unix_now_seconds());
  }

 private:
  uint32_t pid_;
  ProcessSelection selection_;
  ProcessRefreshKind kind_;
  ProcessTable table_;
};

}  // namespace

FirstReading<ProcessInfo> read_process_info_first(uint32_t pid) {
  auto rest = std::make_unique<ProcessSecondReading>(pid);
  const std::chrono::nanoseconds window =
      rest->found() ? std::chrono::nanoseconds(kProcessCpuWindow) : std::chrono::nanoseconds(0);
  return {window, std::move(rest)};
}

ProcessInfo collect_process_info(uint32_t pid) {
  return across_window(read_process_info_first(pid));
}

}  // namespace norvane

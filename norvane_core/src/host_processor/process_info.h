#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/windowed.h"

namespace norvane {

struct ProcessInfo {
  uint32_t pid = 0;        // the identifier asked for
  std::string name;        // executable file name; "Unknown" when no process has the identifier
  uint64_t startTime = 0;  // seconds since 1970; 0 when not found or not openable
  uint64_t runTime = 0;    // seconds; never negative
  std::optional<float> cpuUsage;     // percent of one logical processor, 2 decimals
  std::optional<float> memoryUsage;  // percent of physical memory, 2 decimals
  double usedMemory = 0.0;           // working set in MB, not rounded
};

// One process by identifier. Finding a process samples it twice, 200 ms apart, for its CPU
// figure; an identifier that no process has returns at once.
ProcessInfo collect_process_info(uint32_t pid);

// collect_process_info's two steps: the baseline (a window of 200 ms when the process was found,
// none otherwise), then the second reading and the record.
FirstReading<ProcessInfo> read_process_info_first(uint32_t pid);

}  // namespace norvane

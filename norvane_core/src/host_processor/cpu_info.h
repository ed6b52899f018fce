#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/windowed.h"

namespace norvane {

struct CpuInfo {
  std::string modelName;       // CPUID brand text of the first logical processor; may be empty
  uint32_t physicalCores = 0;  // processor cores
  uint32_t logicalCores = 0;   // logical processors
  float frequency = 0.0f;      // GHz, single precision: MHz / 1000
  std::optional<float> usage;  // percent over a 200 ms window, whole number; always set
};

// Blocks for at least 200 ms: the load is the difference of two readings that far apart.
CpuInfo collect_cpu_info();

// collect_cpu_info's two steps: the baseline, and (200 ms later) the second reading and the
// record; collect_cpu_info is both with the window slept between.
FirstReading<CpuInfo> read_cpu_info_first();

// Processor cores from GetLogicalProcessorInformation, or the logical processor count when that
// cannot be used.
uint64_t physical_core_count();

}  // namespace norvane

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace norvane {

struct GpuInfo {
  std::string model;
  float memoryUsed = 0;   // MB, two decimals, single precision
  float memoryTotal = 0;  // MB, two decimals, single precision
  float memoryFree = 0;   // memoryTotal - memoryUsed in single precision; negative when over
  uint8_t usage = 0;      // percent, at most 100
};

// The first graphics adapter, through NVML when it can be opened and WMI otherwise; nothing when
// no adapter can be found.
std::optional<GpuInfo> collect_gpu_info();

}  // namespace norvane

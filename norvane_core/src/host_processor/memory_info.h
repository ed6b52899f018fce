#pragma once
#include <cstdint>
#include <optional>

namespace norvane {

// Physical memory and swap in whole MB (1 MB = 2^20 bytes, rounded down). Swap is the part of the
// commit limit beyond physical memory; its four fields are present or absent together.
struct MemoryInfo {
  uint64_t total = 0;
  float usage = 0.0f;  // percent, not rounded
  uint64_t used = 0;
  uint64_t free = 0;
  std::optional<uint64_t> swapTotal;
  std::optional<uint64_t> swapUsed;
  std::optional<uint64_t> swapFree;
  std::optional<float> swapUsage;  // percent, not rounded
};

MemoryInfo collect_memory_info();

}  // namespace norvane

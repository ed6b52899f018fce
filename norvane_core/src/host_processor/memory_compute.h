#pragma once
// Pure arithmetic behind the memory information.
#include <cstdint>
#include <optional>

#include "host_processor/memory_info.h"
#include "host_processor/memory_readers.h"

namespace norvane {

constexpr uint64_t kBytesPerMb = uint64_t{1} << 20;

// Swap in bytes: the commit limit and the commit charge beyond physical memory.
struct SwapBytes {
  uint64_t total = 0;
  uint64_t used = 0;
};

// pages × page size beyond physical memory, for the limit and the charge. A charge or limit below
// physical memory gives 0 and a product too large for 64 bits gives 2^64 − 1, never a wrapped
// value. Without a reading, no swap.
SwapBytes swap_bytes(const std::optional<CommitPages>& pages);

// The whole record from the two readings. Swap is reported only from 1 MB on.
MemoryInfo memory_info_from(const PhysicalMemory& physical, const SwapBytes& swap);

}  // namespace norvane

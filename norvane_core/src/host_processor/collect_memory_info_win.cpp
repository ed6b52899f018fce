#include "host_processor/memory_compute.h"
#include "host_processor/memory_info.h"
#include "host_processor/memory_readers.h"

namespace norvane {

MemoryInfo collect_memory_info() {
  const PhysicalMemory physical = read_physical_memory();
  const SwapBytes swap = swap_bytes(read_commit_pages());
  return memory_info_from(physical, swap);
}

}  // namespace norvane

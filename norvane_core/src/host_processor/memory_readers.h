#pragma once
// Raw readings for the memory information, in the units the system gives them.
#include <cstdint>
#include <optional>

namespace norvane {

// ullTotalPhys and ullAvailPhys of GlobalMemoryStatusEx, in bytes; zeros when the call fails.
struct PhysicalMemory {
  uint64_t total = 0;
  uint64_t available = 0;
};
PhysicalMemory read_physical_memory();

// The commit figures of K32GetPerformanceInfo: pages, and the page size in bytes.
struct CommitPages {
  uint64_t commit_total = 0;
  uint64_t commit_limit = 0;
  uint64_t physical_total = 0;
  uint64_t page_size = 0;
};
// Nothing when the call fails.
std::optional<CommitPages> read_commit_pages();

}  // namespace norvane

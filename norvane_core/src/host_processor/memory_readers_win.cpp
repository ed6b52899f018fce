#include <windows.h>
// After windows.h, which it builds on.
#include <psapi.h>

#include <cstring>

#include "common/debug_win.h"
#include "host_processor/memory_readers.h"

namespace norvane {

// The sizes the system expects for these structures on 64-bit Windows.
static_assert(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX layout");
static_assert(sizeof(PERFORMANCE_INFORMATION) == 104, "PERFORMANCE_INFORMATION layout");

PhysicalMemory read_physical_memory() {
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  PhysicalMemory memory;
  // A failed call leaves the zeros: no physical memory known.
  if (GlobalMemoryStatusEx(&status)) {
    memory.total = status.ullTotalPhys;
    memory.available = status.ullAvailPhys;
  } else {
    win::debug_fallback("physical memory", "GlobalMemoryStatusEx", GetLastError());
  }
  return memory;
}

std::optional<CommitPages> read_commit_pages() {
  PERFORMANCE_INFORMATION info;
  std::memset(&info, 0, sizeof(info));
  if (!K32GetPerformanceInfo(&info, sizeof(info))) {
    win::debug_fallback("swap", "K32GetPerformanceInfo", GetLastError());
    return std::nullopt;
  }
  CommitPages pages;
  pages.commit_total = info.CommitTotal;
  pages.commit_limit = info.CommitLimit;
  pages.physical_total = info.PhysicalTotal;
  pages.page_size = info.PageSize;
  return pages;
}

}  // namespace norvane

#include "host_processor/memory_compute.h"

#include <limits>

namespace norvane {
namespace {

uint64_t saturating_sub(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return std::numeric_limits<uint64_t>::max();
  }
  return a * b;
}

// Single precision on purpose: callers compare against percentages computed from part and whole
// as floats (a third reads 33.333335876464844 in JavaScript, not 33.333333333333336).
float percent(uint64_t part, uint64_t whole) {
  return static_cast<float>(part) / static_cast<float>(whole) * 100.0f;
}

}  // namespace

SwapBytes swap_bytes(const std::optional<CommitPages>& pages) {
  if (!pages) {
    return {};
  }
  SwapBytes swap;
  swap.total =
      saturating_mul(pages->page_size, saturating_sub(pages->commit_limit, pages->physical_total));
  swap.used =
      saturating_mul(pages->page_size, saturating_sub(pages->commit_total, pages->physical_total));
  return swap;
}

MemoryInfo memory_info_from(const PhysicalMemory& physical, const SwapBytes& swap) {
  MemoryInfo info;
  info.total = physical.total / kBytesPerMb;
  // In bytes before the division, so that a fraction of a MB on each side is not lost twice.
  // Available memory above the total (a torn reading) means nothing in use, not a wrapped count.
  info.used = saturating_sub(physical.total, physical.available) / kBytesPerMb;
  info.free = info.total - info.used;
  info.usage = physical.total < kBytesPerMb ? 0.0f : percent(info.used, info.total);

  if (swap.total >= kBytesPerMb) {
    const uint64_t total = swap.total / kBytesPerMb;
    const uint64_t used = swap.used / kBytesPerMb;
    info.swapTotal = total;
    info.swapUsed = used;
    // A commit charge above the commit limit leaves no swap free; it must not wrap to 2^64 − n.
    info.swapFree = saturating_sub(total, used);
    info.swapUsage = percent(used, total);
  }
  return info;
}

}  // namespace norvane

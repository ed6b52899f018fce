#pragma once
// The monitor's per-process GPU figures: one PDH query with "\GPU Engine(*)\Running Time" and
// "\GPU Process Memory(*)\Dedicated Usage" and "\Shared Usage", kept open for the reader's life,
// and DXGI's adapter list read once, which names the adapters. Windows only.
#include <memory>
#include <optional>
#include <vector>

#include "gpu/gpu_process_counters.h"

namespace norvane::gpu {

class GpuProcessReader {
 public:
  // Opens the query (English names, every instance through the wildcard; the objects are never
  // enumerated, which kills a process under Wine). The engine counter is needed; the memory ones
  // are added where the system has them. Without the engine counter (Windows before 10 1709, or
  // Wine) or without a hardware adapter that DXGI names, the query is closed at once and the
  // reader reads nothing for ever.
  GpuProcessReader();
  ~GpuProcessReader();
  GpuProcessReader(const GpuProcessReader&) = delete;
  GpuProcessReader& operator=(const GpuProcessReader&) = delete;

  // Collects once: every process's figures (gpu_process_readings) against the previous
  // collection. Nothing where the counters cannot be read; a failed collection leaves the
  // previous one in place.
  std::optional<std::vector<GpuProcessReading>> read();

 private:
  struct Open;
  std::unique_ptr<Open> open_;  // empty: nothing to read
};

}  // namespace norvane::gpu

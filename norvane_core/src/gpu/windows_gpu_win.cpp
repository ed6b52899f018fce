#include "gpu/windows_gpu.h"

#include "common/debug_win.h"
#include "gpu/pdh_counter.h"

namespace norvane::gpu {

std::unique_ptr<GpuMetrics> WindowsGpu::metrics() const {
  return std::make_unique<WindowsGpuMetrics>(total_vram_);
}

// The wildcard instance makes PDH answer with one value for the whole set of instances; it is
// taken as it comes.
uint64_t WindowsGpuMetrics::used_memory() {
  const Outcome<uint64_t> bytes = read_pdh_counter("\\GPU Adapter Memory(*)\\Dedicated Usage");
  if (!bytes.ok()) {
    win::debug_fallback("GPU memory in use", bytes.error().message);
    return 0;
  }
  return bytes.value();
}

uint32_t WindowsGpuMetrics::utilization() {
  const Outcome<uint64_t> percent = read_pdh_counter("\\GPU Engine(*)\\Utilization Percentage");
  if (!percent.ok()) {
    win::debug_fallback("GPU load", percent.error().message);
    return 0;
  }
  return utilization_from_counter(percent.value());
}

}  // namespace norvane::gpu

#pragma once
// The provider for the first WMI video controller, whose memory in use and load come from
// performance counters, and its reading object.
#include <memory>
#include <string>

#include "gpu/gpu_compute.h"
#include "gpu/gpu_device.h"

namespace norvane::gpu {

class WindowsGpu final : public GpuDevice {
 public:
  explicit WindowsGpu(WindowsGpuFields fields)
      : total_vram_(fields.total_vram), model_(std::move(fields.model)) {}

  std::string_view model() const override { return model_; }
  std::unique_ptr<GpuMetrics> metrics() const override;

 private:
  uint64_t total_vram_;  // bytes, WMI's AdapterRAM
  std::string model_;
};

class WindowsGpuMetrics final : public GpuMetrics {
 public:
  explicit WindowsGpuMetrics(uint64_t total_vram) : total_vram_(total_vram) {}

  uint64_t total_memory() override { return total_vram_; }
  uint64_t used_memory() override;
  uint32_t utilization() override;

 private:
  uint64_t total_vram_;
};

}  // namespace norvane::gpu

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
      : total_vram_(fields.total_vram),
        vendor_(std::move(fields.vendor)),
        model_(std::move(fields.model)),
        family_(std::move(fields.family)) {}

  void debug_text(std::string& out) const override;
  std::string_view vendor() const override { return vendor_; }
  std::string_view model() const override { return model_; }
  std::string_view family() const override { return family_; }
  uint32_t device_id() const override { return device_id_; }
  std::unique_ptr<GpuMetrics> metrics() const override;

 private:
  uint64_t total_vram_;  // bytes, WMI's AdapterRAM
  std::string vendor_;
  std::string model_;
  std::string family_;
  uint32_t device_id_ = 0;  // WMI gives no PCI device id
};

class WindowsGpuMetrics final : public GpuMetrics {
 public:
  explicit WindowsGpuMetrics(uint64_t total_vram) : total_vram_(total_vram) {}

  uint64_t total_memory() override { return total_vram_; }
  uint64_t used_memory() override;
  uint32_t utilization() override;
  uint32_t temperature() override { return 0; }

 private:
  uint64_t total_vram_;
};

}  // namespace norvane::gpu

#pragma once
// The provider for NVML's device 0 and its reading object. Windows only.
#include <memory>
#include <string>

#include "gpu/gpu_device.h"
#include "gpu/nvml_instance_win.h"
#include "gpu/outcome.h"

namespace norvane::gpu {

class NvidiaGpu final : public GpuDevice {
 public:
  NvidiaGpu(NvmlRef nvml, std::string model, std::string family, uint32_t device_id)
      : nvml_(std::move(nvml)),
        model_(std::move(model)),
        family_(std::move(family)),
        device_id_(device_id) {}

  void debug_text(std::string& out) const override;
  std::string_view vendor() const override { return vendor_; }
  std::string_view model() const override { return model_; }
  std::string_view family() const override { return family_; }
  uint32_t device_id() const override { return device_id_; }
  std::unique_ptr<GpuMetrics> metrics() const override;

 private:
  NvmlRef nvml_;
  std::string vendor_ = "Nvidia";
  std::string model_;
  std::string family_;
  uint32_t device_id_;
};

// Each reading asks NVML for device 0 afresh; no handle is kept between readings.
class NvidiaGpuMetrics final : public GpuMetrics {
 public:
  explicit NvidiaGpuMetrics(NvmlRef nvml) : nvml_(std::move(nvml)) {}

  uint64_t total_memory() override;
  uint64_t used_memory() override;
  uint32_t utilization() override;
  uint32_t temperature() override;

 private:
  NvmlRef nvml_;
};

// Opens NVML and describes device 0 (name, brand, PCI device id). Any step that fails shuts
// NVML down and unloads it again before the failure is returned.
Outcome<std::unique_ptr<GpuDevice>> open_nvidia_gpu();

}  // namespace norvane::gpu

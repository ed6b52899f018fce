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
  NvidiaGpu(NvmlRef nvml, std::string model) : nvml_(std::move(nvml)), model_(std::move(model)) {}

  std::string_view model() const override { return model_; }
  std::unique_ptr<GpuMetrics> metrics() const override;

 private:
  NvmlRef nvml_;
  std::string model_;
};

// Each reading asks NVML for device 0 afresh; no handle is kept between readings.
class NvidiaGpuMetrics final : public GpuMetrics {
 public:
  explicit NvidiaGpuMetrics(NvmlRef nvml) : nvml_(std::move(nvml)) {}

  uint64_t total_memory() override;
  uint64_t used_memory() override;
  uint32_t utilization() override;

 private:
  NvmlRef nvml_;
};

// The name of an NVML device that passes the checks a device must pass before it is shown, by
// getGpuInfo and by the monitor alike: a UTF-8 name, a brand NVML defines, and PCI information
// with a UTF-8 bus id, asked for in that order and no further once one fails. A driver answering
// garbage (64 devices of any figures) fails them and shows no device.
Outcome<std::string> nvml_device_model(const NvmlEntryPoints& api, NvmlDevice device);

// Opens NVML and describes device 0 by its name. The device is taken only when NVML also answers
// its brand with a value it defines and its PCI information with a UTF-8 bus id; otherwise the
// caller asks WMI instead. Any step that fails shuts NVML down and unloads it again before the
// failure is returned.
Outcome<std::unique_ptr<GpuDevice>> open_nvidia_gpu();

}  // namespace norvane::gpu

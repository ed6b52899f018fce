#include "gpu/nvidia_gpu_win.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "gpu/gpu_compute.h"

namespace norvane::gpu {
namespace {

std::optional<NvmlDevice> device_zero(const NvmlEntryPoints& api) {
  NvmlDevice device = nullptr;
  if (!nvml_succeeded(api.get_handle_by_index, 0u, &device)) {
    return std::nullopt;
  }
  return device;
}

// The characters of a fixed-size NVML text up to the first NUL, never past the buffer.
std::string_view fixed_text(const char* buffer, size_t size) {
  const void* nul = std::memchr(buffer, '\0', size);
  return std::string_view(buffer,
                          nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : size);
}

std::optional<NvmlMemory> memory_info(const NvmlEntryPoints& api) {
  const std::optional<NvmlDevice> device = device_zero(api);
  NvmlMemory memory{};
  if (!device || !nvml_succeeded(api.get_memory_info, *device, &memory)) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace

std::unique_ptr<GpuMetrics> NvidiaGpu::metrics() const {
  return std::make_unique<NvidiaGpuMetrics>(nvml_);
}

uint64_t NvidiaGpuMetrics::total_memory() {
  const std::optional<NvmlMemory> memory = memory_info(nvml_.api());
  return memory ? memory->total : 0;
}

uint64_t NvidiaGpuMetrics::used_memory() {
  const std::optional<NvmlMemory> memory = memory_info(nvml_.api());
  return memory ? memory->used : 0;
}

uint32_t NvidiaGpuMetrics::utilization() {
  const NvmlEntryPoints& api = nvml_.api();
  const std::optional<NvmlDevice> device = device_zero(api);
  NvmlUtilization rates{};
  if (!device || !nvml_succeeded(api.get_utilization_rates, *device, &rates)) {
    return 0;
  }
  return rates.gpu;
}

Outcome<std::unique_ptr<GpuDevice>> open_nvidia_gpu() {
  Outcome<NvmlRef> opened = NvmlInstance::open();
  if (!opened.ok()) {
    return opened.error();
  }
  // `opened` holds the only reference until this returns: on a failure below, NVML is shut down
  // and unloaded; on success the provider keeps its own reference.
  const NvmlRef& nvml = opened.value();
  const NvmlEntryPoints& api = nvml.api();

  const std::optional<NvmlDevice> device = device_zero(api);
  if (!device) {
    return Failure{"NVML has no device 0"};
  }
  Outcome<std::string> model = nvml_device_model(api, *device);
  if (!model.ok()) {
    return model.error();
  }
  return std::unique_ptr<GpuDevice>(std::make_unique<NvidiaGpu>(nvml, model.value()));
}

Outcome<std::string> nvml_device_model(const NvmlEntryPoints& api, NvmlDevice device) {
  char name[kNvmlDeviceNameBufferSize] = {};
  if (!nvml_succeeded(api.get_name, device, name, kNvmlDeviceNameBufferSize)) {
    return Failure{"nvmlDeviceGetName failed"};
  }
  const std::string_view model = fixed_text(name, sizeof(name));
  if (!is_valid_utf8(model)) {
    return Failure{"the device name is not UTF-8"};
  }
  unsigned int brand = 0;
  if (!nvml_succeeded(api.get_brand, device, &brand)) {
    return Failure{"nvmlDeviceGetBrand failed"};
  }
  if (!nvml_brand_family(brand)) {
    return Failure{"unknown NVML brand " + std::to_string(brand)};
  }
  NvmlPciInfo pci{};
  if (!nvml_succeeded(api.get_pci_info, device, &pci)) {
    return Failure{"nvmlDeviceGetPciInfo_v3 failed"};
  }
  if (!is_valid_utf8(fixed_text(pci.busId, sizeof(pci.busId)))) {
    return Failure{"the PCI bus id is not UTF-8"};
  }
  return std::string(model);
}

}  // namespace norvane::gpu

#include <algorithm>
#include <optional>

#include "gpu/gpu_adapter_reading.h"
#include "gpu/gpu_engine_counters_win.h"
#include "gpu/nvidia_gpu_win.h"
#include "gpu/nvml_instance_win.h"

namespace norvane::gpu {
namespace {

// NVML counts devices in an unsigned int; no machine holds more than this many GPUs, and the
// bound keeps a library without a count from being asked for ever.
constexpr unsigned kMaxDevices = 64;

NvmlDeviceAnswers answers_of(const NvmlEntryPoints& api, NvmlDevice device) {
  NvmlDeviceAnswers answers;
  // Only a device getGpuInfo would show too has a name here; the others are left out.
  Outcome<std::string> model = nvml_device_model(api, device);
  if (!model.ok()) {
    return answers;
  }
  answers.name = model.value();
  NvmlMemory memory{};
  if (nvml_succeeded(api.get_memory_info, device, &memory)) {
    answers.memoryTotal = memory.total;
    answers.memoryUsed = memory.used;
  }
  NvmlUtilization rates{};
  if (nvml_succeeded(api.get_utilization_rates, device, &rates)) {
    answers.gpuPercent = rates.gpu;
  }
  unsigned int celsius = 0;
  if (nvml_succeeded(api.get_temperature, device, kNvmlTemperatureGpu, &celsius)) {
    answers.celsius = celsius;
  }
  return answers;
}

std::vector<GpuAdapterReading> nvml_adapters(const NvmlEntryPoints& api) {
  std::vector<GpuAdapterReading> list;
  unsigned count = 0;
  const bool counted = nvml_succeeded(api.get_count, &count);
  if (api.get_count != nullptr && !counted) {
    return list;
  }
  const unsigned bound = counted && count < kMaxDevices ? count : kMaxDevices;
  for (unsigned index = 0; index < bound; ++index) {
    NvmlDevice device = nullptr;
    if (!nvml_succeeded(api.get_handle_by_index, index, &device)) {
      if (!counted) {
        break;  // past the last device
      }
      continue;  // a counted device this process may not use
    }
    if (auto reading = gpu_adapter_reading(answers_of(api, device))) {
      list.push_back(std::move(*reading));
    }
  }
  return list;
}

// Whether NVML has any device to list: its count, or without that entry point a handle for the
// first index. Asked once, so that a source without devices gives way to the counters.
bool nvml_has_devices(const NvmlEntryPoints& api) {
  if (api.get_count != nullptr) {
    unsigned count = 0;
    return nvml_succeeded(api.get_count, &count) && count > 0;
  }
  NvmlDevice device = nullptr;
  return nvml_succeeded(api.get_handle_by_index, 0u, &device);
}

}  // namespace

struct GpuAdapterReader::Loaded {
  std::optional<NvmlRef> nvml;
  std::optional<GpuCounterQuery> counters;
  std::vector<DxgiAdapter> adapters;
  std::optional<GpuCounterReading> previous;
};

GpuAdapterReader::GpuAdapterReader() : loaded_(std::make_unique<Loaded>()) {
  Outcome<NvmlRef> opened = NvmlInstance::open();
  if (opened.ok() && nvml_has_devices(opened.value().api())) {
    loaded_->nvml.emplace(opened.value());
    return;
  }
  loaded_->counters = GpuCounterQuery::open();
  if (loaded_->counters) {
    loaded_->adapters = read_dxgi_adapters();
    // Adapters are named by DXGI alone: without a hardware one there is nothing to list, and the
    // query is closed rather than collected for nothing.
    if (std::none_of(loaded_->adapters.begin(), loaded_->adapters.end(),
                     [](const DxgiAdapter& a) { return !a.software; })) {
      loaded_->counters.reset();
    }
  }
}

// NVML is shut down and unloaded with the last reference, the one in loaded_; the query closes.
GpuAdapterReader::~GpuAdapterReader() = default;

std::vector<GpuAdapterReading> GpuAdapterReader::read() {
  if (loaded_->nvml) {
    return nvml_adapters(loaded_->nvml->api());
  }
  if (!loaded_->counters) {
    return {};
  }
  std::optional<GpuCounterReading> now = loaded_->counters->collect();
  if (!now) {
    return {};
  }
  std::vector<GpuAdapterReading> list =
      gpu_adapters_from_counters(loaded_->adapters, loaded_->previous, *now);
  loaded_->previous = std::move(now);
  return list;
}

}  // namespace norvane::gpu

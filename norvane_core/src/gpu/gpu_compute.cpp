#include "gpu/gpu_compute.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace norvane::gpu {

float megabytes_two_decimals(uint64_t bytes) {
  // 2^-20 is exact in binary, so this multiplication adds no error of its own.
  const double megabytes = static_cast<double>(bytes) * 0x1p-20;
  return static_cast<float>(std::round(megabytes * 100.0) / 100.0);
}

uint8_t usage_percent(uint32_t utilization) {
  return static_cast<uint8_t>(utilization > 100 ? 100 : utilization);
}

GpuInfo gpu_info_from_device(const GpuDevice& device) {
  std::unique_ptr<GpuMetrics> metrics = device.metrics();
  const uint64_t used = metrics->used_memory();
  const uint64_t total = metrics->total_memory();
  GpuInfo info;
  info.model = std::string(device.model());
  const uint32_t utilization = metrics->utilization();
  metrics.reset();

  info.memoryUsed = megabytes_two_decimals(used);
  info.memoryTotal = megabytes_two_decimals(total);
  // Single-precision difference on purpose, not clamped: used memory above the total shows.
  info.memoryFree = info.memoryTotal - info.memoryUsed;
  info.usage = usage_percent(utilization);
  return info;
}

std::optional<GpuInfo> gpu_info_from_detection(Outcome<std::unique_ptr<GpuDevice>> detected) {
  if (!detected.ok() || !detected.value()) {
    return std::nullopt;
  }
  return gpu_info_from_device(*detected.value());
}

std::optional<std::string_view> nvml_brand_family(uint32_t brand) {
  static constexpr std::string_view kFamilies[] = {
      "Unknown",   "Quadro",    "Tesla",  "NVS",        "GRID",    "GeForce",
      "Titan",     "VApps",     "VPC",    "VCS",        "VWS",     "CloudGaming",
      "QuadroRTX", "NvidiaRTX", "Nvidia", "GeForceRTX", "TitanRTX"};
  if (brand >= std::size(kFamilies)) {
    return std::nullopt;
  }
  return kFamilies[brand];
}

uint64_t pdh_value_to_u64(double value) {
  const double rounded = std::round(value);
  if (std::isnan(rounded) || rounded <= 0.0) {
    return 0;
  }
  // 2^64 is exact as a double; anything from there up does not fit.
  if (rounded >= 0x1p64) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(rounded);
}

uint32_t utilization_from_counter(uint64_t value) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value > kMax ? kMax : value);
}

std::string pdh_failure_message(PdhStep step, int32_t status) {
  std::string_view text;
  switch (step) {
    case PdhStep::OpenQuery: text = "Could not open query: "; break;
    case PdhStep::AddCounter: text = "Could not add counter: "; break;
    case PdhStep::CollectQueryData: text = "Could not collect query data: "; break;
    case PdhStep::GetFormattedValue: text = "Could not get raw counter value: "; break;
    case PdhStep::CloseQuery: text = "Could not close query: "; break;
  }
  return std::string(text) + std::to_string(static_cast<uint32_t>(status));
}

bool co_initialize_succeeded(int32_t hresult) {
  return hresult >= 0;
}

bool co_initialize_security_succeeded(int32_t hresult) {
  return hresult >= 0 || hresult == kRpcETooLate;
}

std::string hresult_message(std::string_view step, int32_t hresult) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "0x%08X", static_cast<unsigned>(hresult));
  return std::string(step) + " failed: " + digits;
}

Outcome<WindowsGpuFields> windows_gpu_fields(const std::vector<VideoControllerRow>& rows) {
  if (rows.empty()) {
    return Failure{"No GPU found"};
  }
  const VideoControllerRow& first = rows.front();
  WindowsGpuFields fields;
  fields.total_vram = first.AdapterRam;
  fields.model = first.Name;
  return fields;
}

}  // namespace norvane::gpu

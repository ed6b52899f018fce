#include "gpu/gpu_adapter_reading.h"

#include "common/text.h"

namespace norvane::gpu {
namespace {

constexpr uint32_t kMaxCelsius = 200;

}  // namespace

std::optional<GpuAdapterReading> gpu_adapter_reading(const NvmlDeviceAnswers& answers) {
  if (!answers.name || !is_valid_utf8(*answers.name)) {
    return std::nullopt;
  }
  GpuAdapterReading reading;
  reading.name = *answers.name;
  reading.memoryTotal = answers.memoryTotal;
  reading.memoryUsed = answers.memoryUsed;
  if (answers.gpuPercent && *answers.gpuPercent <= 100) {
    reading.usage = static_cast<double>(*answers.gpuPercent);
  }
  if (answers.celsius && *answers.celsius > 0 && *answers.celsius <= kMaxCelsius) {
    reading.temperature = static_cast<double>(*answers.celsius);
  }
  return reading;
}

}  // namespace norvane::gpu

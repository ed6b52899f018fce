#pragma once
// The arithmetic and choices behind the GPU information, free of any platform call.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/gpu_device.h"
#include "gpu/gpu_info.h"
#include "gpu/outcome.h"
#include "gpu/video_controller.h"

namespace norvane::gpu {

// Bytes to MB with two decimals. Everything stays in double precision until the final narrowing,
// so that 1177.375 MB rounds half away from zero to 1177.38 before it becomes a float.
float megabytes_two_decimals(uint64_t bytes);

// A utilisation in percent as the record's 8-bit figure. Drivers and counters can report more
// than 100 (several engines added up); that is shown as 100 rather than cut to its low byte,
// which would turn 300 into 44.
uint8_t usage_percent(uint32_t utilization);

// The record from one provider: the reading object is asked for used memory, total memory, then
// the provider for its model, then the reading object for utilisation; the reading object is
// released before the function returns, the provider stays with the caller.
GpuInfo gpu_info_from_device(const GpuDevice& device);

// The collector's answer for an outcome of detection: nothing when detection failed.
std::optional<GpuInfo> gpu_info_from_detection(Outcome<std::unique_ptr<GpuDevice>> detected);

// The family text for a value of nvmlDeviceGetBrand; nothing for values NVML does not define.
std::optional<std::string_view> nvml_brand_family(uint32_t brand);

// A PDH double as a whole number: rounded half away from zero, NaN and negatives 0, values from
// 2^64 upwards the largest 64-bit number.
uint64_t pdh_value_to_u64(double value);

// A 64-bit counter reading as the 32-bit utilisation figure, saturating rather than keeping the
// low 32 bits, so that 2^32 + 100 does not read as 100.
uint32_t utilization_from_counter(uint64_t value);

// The steps of one PDH reading that can fail, in the order they are made.
enum class PdhStep { OpenQuery, AddCounter, CollectQueryData, GetFormattedValue, CloseQuery };

// "<the step's text><status>", the status as an unsigned 32-bit decimal (PDH statuses are
// negative LONGs, and their documented form is the unsigned one).
std::string pdh_failure_message(PdhStep step, int32_t status);

// HRESULTs the COM initialisation tells apart, by value, so that the decisions below need no
// Windows header.
constexpr int32_t kRpcETooLate = static_cast<int32_t>(0x80010119u);  // RPC_E_TOO_LATE

// CoInitializeEx: negative fails (the thread is in another apartment, say); S_FALSE and other
// positive answers mean COM was already initialised on the thread, which is what we want.
bool co_initialize_succeeded(int32_t hresult);

// CoInitializeSecurity: security is process-wide and can be set once, so RPC_E_TOO_LATE (the
// host or an earlier call set it) is as good as success; any other negative answer fails.
bool co_initialize_security_succeeded(int32_t hresult);

// "<step> failed: 0x<hresult in eight hex digits>".
std::string hresult_message(std::string_view step, int32_t hresult);

// The fields of the provider made from WMI: the first row as WMI delivered it, whatever it holds.
struct WindowsGpuFields {
  uint64_t total_vram = 0;  // bytes
  std::string model;
};
Outcome<WindowsGpuFields> windows_gpu_fields(const std::vector<VideoControllerRow>& rows);

}  // namespace norvane::gpu

#pragma once
// The NVML entry points this system resolves from nvml.dll at run time, declared from NVML's
// documented C API with the exact layouts of the structures they fill.
#include <cstdint>

namespace norvane::gpu {

extern "C" {

// nvmlReturn_t; 0 is NVML_SUCCESS and every other code a failure.
using NvmlReturn = int;
constexpr NvmlReturn kNvmlSuccess = 0;

struct nvmlDevice_st;
using NvmlDevice = nvmlDevice_st*;  // nvmlDevice_t, an opaque handle

constexpr unsigned kNvmlDeviceNameBufferSize = 96;  // NVML_DEVICE_NAME_V2_BUFFER_SIZE

// nvmlPciInfo_t as filled by nvmlDeviceGetPciInfo_v3.
struct NvmlPciInfo {
  char busIdLegacy[16];
  unsigned int domain;
  unsigned int bus;
  unsigned int device;
  unsigned int pciDeviceId;
  unsigned int pciSubSystemId;
  char busId[32];
};
static_assert(sizeof(NvmlPciInfo) == 68, "nvmlPciInfo_t is 68 bytes");

// nvmlMemory_t, bytes.
struct NvmlMemory {
  unsigned long long total;
  unsigned long long free;
  unsigned long long used;
};

// nvmlUtilization_t, percent.
struct NvmlUtilization {
  unsigned int gpu;
  unsigned int memory;
};

using NvmlInitFn = NvmlReturn (*)();
using NvmlShutdownFn = NvmlReturn (*)();
using NvmlDeviceGetCountFn = NvmlReturn (*)(unsigned int* count);
using NvmlDeviceGetHandleByIndexFn = NvmlReturn (*)(unsigned int index, NvmlDevice* device);
using NvmlDeviceGetNameFn = NvmlReturn (*)(NvmlDevice device, char* name, unsigned int length);
using NvmlDeviceGetBrandFn = NvmlReturn (*)(NvmlDevice device, unsigned int* brand);
using NvmlDeviceGetPciInfoFn = NvmlReturn (*)(NvmlDevice device, NvmlPciInfo* pci);
using NvmlDeviceGetMemoryInfoFn = NvmlReturn (*)(NvmlDevice device, NvmlMemory* memory);
using NvmlDeviceGetUtilizationRatesFn = NvmlReturn (*)(NvmlDevice device,
                                                       NvmlUtilization* utilization);
// nvmlTemperatureSensors_t: the GPU die's sensor is 0 (NVML_TEMPERATURE_GPU); degrees Celsius.
constexpr int kNvmlTemperatureGpu = 0;
using NvmlDeviceGetTemperatureFn = NvmlReturn (*)(NvmlDevice device, int sensor,
                                                  unsigned int* celsius);

}  // extern "C"

// The resolved entry points; one the library lacks stays null and fails only what needs it.
struct NvmlEntryPoints {
  NvmlInitFn init = nullptr;                                        // nvmlInit_v2
  NvmlShutdownFn shutdown = nullptr;                                // nvmlShutdown
  NvmlDeviceGetCountFn get_count = nullptr;                         // nvmlDeviceGetCount_v2
  NvmlDeviceGetHandleByIndexFn get_handle_by_index = nullptr;       // nvmlDeviceGetHandleByIndex_v2
  NvmlDeviceGetNameFn get_name = nullptr;                           // nvmlDeviceGetName
  NvmlDeviceGetBrandFn get_brand = nullptr;                         // nvmlDeviceGetBrand
  NvmlDeviceGetPciInfoFn get_pci_info = nullptr;                    // nvmlDeviceGetPciInfo_v3
  NvmlDeviceGetMemoryInfoFn get_memory_info = nullptr;              // nvmlDeviceGetMemoryInfo
  NvmlDeviceGetUtilizationRatesFn get_utilization_rates = nullptr;  // nvmlDeviceGetUtilizationRates
  NvmlDeviceGetTemperatureFn get_temperature = nullptr;             // nvmlDeviceGetTemperature
};

// Calls an entry point; a missing one counts as a failure like any code other than success.
template <typename Fn, typename... Args>
bool nvml_succeeded(Fn fn, Args... args) {
  return fn != nullptr && fn(args...) == kNvmlSuccess;
}

}  // namespace norvane::gpu

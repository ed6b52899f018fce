#pragma once
// Figures of every GPU adapter the system can read, for a monitor. Each figure is the system's
// own or absent, never a made-up 0. The adapters come from NVML (NVIDIA's driver library), every
// device it lists; where NVML counts none, from Windows' GPU performance counters and DXGI
// (gpu_engine_counters.h), for adapters of any vendor; where neither can be read (Wine without an
// NVML of its own), the list is empty.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvane::gpu {

struct GpuAdapterReading {
  std::string name;
  std::optional<uint64_t> memoryTotal;  // bytes
  std::optional<uint64_t> memoryUsed;   // bytes
  // Percent 0–100: NVML's over the driver's last sample period; from the counters, the busiest
  // engine's share of the interval since the previous reading.
  std::optional<double> usage;
  // Degrees Celsius of the GPU die, NVML's (the counters give none).
  std::optional<double> temperature;
};

// What NVML answered for one device, each part absent when its call failed.
struct NvmlDeviceAnswers {
  std::optional<std::string> name;  // the bytes before the first NUL of the name buffer
  std::optional<uint64_t> memoryTotal;
  std::optional<uint64_t> memoryUsed;
  std::optional<uint32_t> gpuPercent;
  std::optional<uint32_t> celsius;
};

// The reading of one device; nothing when it has no name to show (its call failed or the name
// is not UTF-8). A usage above 100 is not a percent and is absent, as is a temperature of 0 or
// above 200 (no sensor reads so; a driver without one fills in nothing); a used figure above the
// total is kept as the driver gave it.
std::optional<GpuAdapterReading> gpu_adapter_reading(const NvmlDeviceAnswers& answers);

// Chooses its source once, at construction, and keeps it open until destruction, so that each
// reading costs a few calls instead of a library load and an initialisation (NVML's can take a
// large part of a second with a real driver): NVML when it loads and counts a device, otherwise
// the performance counters when they can be added (the DXGI adapter list is read then, once),
// otherwise nothing: a reader made where neither is present reads an empty list for ever. A
// reader may be made, used and destroyed on different threads, but never used by two at once.
// Windows only.
class GpuAdapterReader {
 public:
  GpuAdapterReader();
  ~GpuAdapterReader();
  GpuAdapterReader(const GpuAdapterReader&) = delete;
  GpuAdapterReader& operator=(const GpuAdapterReader&) = delete;

  // With NVML: every device it counts (nvmlDeviceGetCount_v2; without that entry point, the
  // devices from index 0 up to the first that has no handle), in NVML's order, less those that
  // fail the checks getGpuInfo's NVML provider applies (nvml_device_model: a UTF-8 name, a brand
  // NVML defines, PCI information with a UTF-8 bus id); the usage is NVML's own over the driver's
  // last sample period. With the counters: the
  // adapters of gpu_adapters_from_counters, the usage over the interval since the previous
  // reading (absent at the first); a failed collection reads an empty list and leaves the
  // previous reading in place.
  std::vector<GpuAdapterReading> read();

 private:
  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace norvane::gpu

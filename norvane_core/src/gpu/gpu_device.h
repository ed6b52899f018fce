#pragma once
// The two interfaces behind the GPU information: a provider stands for one adapter, and the
// reading object it makes gives that adapter's figures. One implementation of each per kind of
// adapter (NVML, WMI with performance counters).
//
// The operations are declared in a fixed slot order, and the destructors come last so that they
// do not shift the operations' slots.
#include <cstdint>
#include <memory>
#include <string_view>

namespace norvane::gpu {

class GpuMetrics {
 public:
  // Readings never fail: one that cannot be had is 0.
  virtual uint64_t total_memory() = 0;  // bytes
  virtual uint64_t used_memory() = 0;   // bytes
  virtual uint32_t utilization() = 0;   // percent
  virtual ~GpuMetrics() = default;
};

class GpuDevice {
 public:
  // A view that lives as long as the provider.
  virtual std::string_view model() const = 0;
  // A new reading object owned by the caller; it stays valid after the provider is released.
  virtual std::unique_ptr<GpuMetrics> metrics() const = 0;
  virtual ~GpuDevice() = default;
};

}  // namespace norvane::gpu

#pragma once
// The two interfaces behind the GPU information: a provider stands for one adapter, and the
// reading object it makes gives that adapter's figures. One implementation of each per kind of
// adapter (NVML, WMI with performance counters).
//
// The operations are declared in a fixed slot order, and the destructors come last so that they
// do not shift the operations' slots.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace norvane::gpu {

class GpuMetrics {
 public:
  // Readings never fail: one that cannot be had is 0.
  virtual uint64_t total_memory() = 0;  // bytes
  virtual uint64_t used_memory() = 0;   // bytes
  virtual uint32_t utilization() = 0;   // percent
  virtual uint32_t temperature() = 0;   // thousandths of a degree Celsius
  virtual ~GpuMetrics() = default;
};

class GpuDevice {
 public:
  // Appends the kind's name and each field with its value, for diagnostics only.
  virtual void debug_text(std::string& out) const = 0;
  // Views that live as long as the provider.
  virtual std::string_view vendor() const = 0;
  virtual std::string_view model() const = 0;
  virtual std::string_view family() const = 0;
  virtual uint32_t device_id() const = 0;
  // A new reading object owned by the caller; it stays valid after the provider is released.
  virtual std::unique_ptr<GpuMetrics> metrics() const = 0;
  virtual ~GpuDevice() = default;
};

}  // namespace norvane::gpu

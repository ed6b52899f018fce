#pragma once
// GPU figures from Windows' own performance counters, for adapters of any vendor: the running time
// of every engine ("GPU Engine", one instance per process and engine), the dedicated memory in use
// ("GPU Adapter Memory", one instance per physical adapter), and the adapters' names and dedicated
// memory sizes from DXGI. The running time is cumulative: an adapter's usage is the busiest
// engine's share of the interval between two readings, the way Task Manager shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu_adapter_reading.h"

namespace norvane::gpu {

// What a counter instance name tells:
// "pid_<n>_luid_0x<high>_0x<low>_phys_<n>_eng_<n>_engtype_<type>" for an engine,
// "luid_0x<high>_0x<low>_phys_<n>" for an adapter's memory.
struct GpuCounterInstance {
  uint64_t luid = 0;  // the adapter's locally unique id: high part << 32 | low part
  uint32_t physical = 0;
  std::optional<uint32_t> pid;     // engine instances only
  std::optional<uint32_t> engine;  // engine instances only
  std::string engineType;          // engine instances only ("3D", "Copy", "VideoDecode", ...)
};

// Nothing when the name is not of either form (numbers in decimal that fit 32 bits, the luid parts
// as 0x and one to eight hexadecimal digits; the engine type is the rest of the name, underscores
// included, and may be empty).
std::optional<GpuCounterInstance> parse_gpu_counter_instance(std::string_view name);

// One collection of the two counters, as PDH gives them raw, and when it was made.
struct GpuCounterReading {
  struct Engine {
    std::string instance;
    uint64_t runningTime = 0;  // 100 ns units this process's work ran on the engine
  };
  struct Memory {
    std::string instance;
    uint64_t dedicatedUsage = 0;  // bytes
  };
  // A monotonic clock (QueryPerformanceCounter) read just after the collection.
  uint64_t ticks = 0;
  uint64_t ticksPerSecond = 0;
  std::vector<Engine> engines;
  std::vector<Memory> memory;
};

// One adapter as DXGI describes it.
struct DxgiAdapter {
  uint64_t luid = 0;
  std::string name;
  uint64_t dedicatedMemory = 0;  // bytes
  bool software = false;         // the software renderer, which has no counters of its own
};

// Percent 0–100 of the interval between the readings that the busiest engine of the adapter
// `luid` ran, summed over the processes using it. Only instances in both readings count (a
// process that started or ended in the interval is left out rather than guessed at), less those
// whose running time went backwards (an instance name reused by a new process). Absent when no
// instance of the adapter is in both readings, when the clock did not advance or its rate is
// unknown, or when the readings' clocks differ.
std::optional<double> gpu_engine_usage(const GpuCounterReading& previous,
                                       const GpuCounterReading& now, uint64_t luid);

// The adapters that have counters in `now` (an engine or a memory instance), in DXGI's order and
// named by it, less the software renderer: memory total from DXGI's dedicated size (absent when
// it says 0), used from the memory counter (summed over the adapter's physical adapters; absent
// without an instance), usage as above against `previous` (absent without one).
std::vector<GpuAdapterReading> gpu_adapters_from_counters(
    const std::vector<DxgiAdapter>& adapters, const std::optional<GpuCounterReading>& previous,
    const GpuCounterReading& now);

}  // namespace norvane::gpu

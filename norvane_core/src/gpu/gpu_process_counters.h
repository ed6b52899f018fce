#pragma once
// Per-process GPU figures from Windows' performance counters: the running time of each process's
// engines ("GPU Engine", instances "pid_<n>_luid_..._phys_<n>_eng_<n>_engtype_<type>") and its
// memory ("GPU Process Memory", instances "pid_<n>_luid_0x<high>_0x<low>_phys_<n>", dedicated and
// shared bytes). Pure: the names are parsed and the figures summed per process and adapter here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu_engine_counters.h"

namespace norvane::gpu {

// What a "GPU Process Memory" instance name tells; nothing when it is not
// "pid_<n>_" followed by an adapter memory name (gpu_engine_counters.h's rules for each field).
struct GpuProcessMemoryInstance {
  uint32_t pid = 0;
  uint64_t luid = 0;
  uint32_t physical = 0;
};
std::optional<GpuProcessMemoryInstance> parse_gpu_process_memory_instance(std::string_view name);

// One raw value of one counter instance.
struct CounterInstanceValue {
  std::string instance;
  uint64_t value = 0;
};

// One collection of the per-process counters, as PDH gives them raw, and when it was made.
struct GpuProcessCounterReading {
  uint64_t ticks = 0;  // QueryPerformanceCounter just after the collection
  uint64_t ticksPerSecond = 0;
  std::vector<CounterInstanceValue> engines;    // running time, 100 ns units
  std::vector<CounterInstanceValue> dedicated;  // bytes; empty where the counter is not given
  std::vector<CounterInstanceValue> shared;     // bytes; empty where the counter is not given
};

// One process on one adapter.
struct GpuProcessReading {
  uint32_t pid = 0;
  std::string adapter;  // DXGI's name, as the monitor's adapters are named
  // Seconds the process's work ran on the adapter's engines, summed over them, cumulative; absent
  // without an engine instance of the process on the adapter.
  std::optional<double> engineSeconds;
  // Percent 0-100 of the interval that the process's busiest engine on the adapter ran: only
  // engine instances in both readings count, less those whose time went backwards (a reused
  // name). Absent without a previous reading, without such an instance, or when the clock did not
  // advance, its rate is unknown or the readings' rates differ.
  std::optional<double> usage;
  // Bytes, summed over the adapter's physical adapters; absent without an instance.
  std::optional<uint64_t> dedicatedBytes;
  std::optional<uint64_t> sharedBytes;
};

// Every process with an instance in `now` on an adapter that DXGI names (the software renderer
// and adapters DXGI does not list are left out, as in the adapter list), in DXGI's order of
// adapters, then by pid. Instances whose names do not parse are left out.
std::vector<GpuProcessReading> gpu_process_readings(const std::vector<DxgiAdapter>& adapters,
                                                    const GpuProcessCounterReading* previous,
                                                    const GpuProcessCounterReading& now);

}  // namespace norvane::gpu

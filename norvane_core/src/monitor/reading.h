#pragma once
// One reading of the monitor: the machine's cumulative counters at one moment, in the units the
// system gives them (100 ns units for times, bytes, counts). A reading is never a rate; rates and
// shares come from two readings and the time between them (sample_compute.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/disk_counters.h"
#include "disks_network/interface_counters.h"
#include "gpu/gpu_adapter_reading.h"
#include "gpu/gpu_process_counters.h"
#include "host_processor/memory_readers.h"
#include "host_processor/process_list.h"  // ProcessList, ProcessCounters
#include "sensors/power_compute.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {

// The processor times of one logical processor (or of the whole machine, summed), in 100 ns units,
// as Windows counts them: kernel includes idle, interrupt and DPC time.
struct ModeTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
  uint64_t dpc = 0;
  uint64_t interrupt = 0;
};

// A logical processor: its processor group and its number within the group, as Windows numbers
// them, and its times. `idle_states` is the idle time its idle states account, read by another
// query than `times` and so at a slightly different moment; empty where the system does not give
// it (processor_answers.h says why it is wanted).
struct ProcessorTimes {
  uint32_t group = 0;
  uint32_t number = 0;
  ModeTimes times;
  std::optional<uint64_t> idle_states;
};

// Memory from the same calls as the memory information.
struct MemoryCounters {
  PhysicalMemory physical;
  std::optional<CommitPages> commit;
};

// One mount path of a listed volume, with its space in bytes.
struct VolumeSpace {
  std::string mount;        // "C:" for C:\ (no trailing backslash)
  std::string label;        // empty when the volume has none
  std::string file_system;  // empty when unknown
  bool space_read = false;  // false when the free-space query failed
  uint64_t total = 0;
  uint64_t free = 0;       // all free bytes of the volume
  uint64_t available = 0;  // free bytes the calling user may use (quotas applied)
};

struct Reading {
  // The parts this reading was taken for; the readings of the others are left empty.
  SampleParts parts = SampleParts::all();
  int64_t monotonic_ns = 0;  // when the reading was taken, on a monotonic clock
  int64_t filetime = 0;      // the same moment, 100 ns units since 1601 (the wall clock)
  bool processors_read = false;
  std::vector<ProcessorTimes> processors;  // in Windows's order: by group, then number
  // Each processor's cumulative times as the sample made from this reading reported them (in the
  // order of `processors`), carried on by the next sample; empty until a sample is made.
  std::vector<ModeTimes> processors_reported;
  ProcessList process_list;
  MemoryCounters memory;
  std::vector<VolumeSpace> volumes;
  std::vector<InterfaceCounters> interfaces;  // every interface but filter modules
  std::vector<DiskCounters> disks;            // empty where the system gives no disk counters
  std::vector<gpu::GpuAdapterReading> gpus;   // empty where none can be read
  // Each empty where it was not read or the system does not give it: the processes' GPU figures,
  // the thermal zones' raw temperatures (whole kelvins), the power status.
  std::optional<std::vector<gpu::GpuProcessReading>> gpu_processes;
  std::optional<std::vector<gpu::CounterInstanceValue>> thermal_zones;
  std::optional<sensors::PowerStatusAnswer> power_status;
  std::vector<sensors::BatteryAnswer> batteries;  // read with the power status
};

}  // namespace norvane::monitor

#pragma once
// One sample of the monitor: what changed between two readings, as figures (seconds, bytes,
// percent, bytes per second), with every figure the system did not give left empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/disk_counters.h"
#include "disks_network/interface_counters.h"
#include "gpu/gpu_adapter_reading.h"
#include "gpu/gpu_process_counters.h"
#include "sensors/power_compute.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {

// Percent of the processor time of the interval, per mode. The five modes split the time without
// overlap: kernel is kernel-mode time without idle, interrupt and DPC time, so the five add up
// to 100. Empty when the interval gives no time to divide.
struct ModeShares {
  std::optional<double> user, kernel, interrupt, dpc, idle;
};

// Cumulative seconds per mode, split the same way. Empty when the times could not be read.
struct ModeSeconds {
  std::optional<double> user, kernel, interrupt, dpc, idle;
};

struct ProcessorSample {
  uint32_t cpu = 0;  // group * 64 + number, the logical number Windows uses
  uint32_t group = 0;
  uint32_t number = 0;
  std::optional<double> usage;  // percent busy (all modes but idle)
  ModeShares modes;
  ModeSeconds seconds;
};

struct CpuSample {
  std::optional<double> usage;  // percent of the whole machine
  ModeShares modes;
  ModeSeconds seconds;  // summed over processors
  std::vector<ProcessorSample> processors;
};

// Bytes. The commit figures are empty when they could not be read; swap (the commit limit beyond
// physical memory) is present, all three together, only from 1 MiB on, as in the memory
// information.
struct MemorySample {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t used = 0;
  std::optional<uint64_t> commit_total, commit_limit;
  std::optional<uint64_t> swap_total, swap_used, swap_free;
};

struct ProcessSample {
  uint32_t pid = 0;
  uint32_t parent_pid = 0;
  std::string name;
  std::optional<int64_t> start_time;  // 100 ns units since 1601; empty where the system gives none
  // Percent of one logical processor over the interval; empty for a process that was not in the
  // previous reading (or whose identifier now belongs to a newer process).
  std::optional<double> cpu_usage;
  double user_seconds = 0;
  double kernel_seconds = 0;
  uint64_t working_set = 0;
  uint64_t private_bytes = 0;
  uint32_t handles = 0;
  uint32_t threads = 0;
  std::optional<uint64_t> read_bytes, write_bytes;  // cumulative, where the system gives them
  // Cumulative, where the system gives them: bytes of I/O that is neither read nor write, and the
  // counts of read, write and other I/O operations.
  std::optional<uint64_t> other_bytes, read_operations, write_operations, other_operations;
  std::optional<uint32_t> page_faults;  // cumulative; the system's count wraps at 2^32
  std::optional<double> read_bytes_per_second, write_bytes_per_second;
};

struct VolumeSample {
  std::string mount;
  std::string label;        // empty: none
  std::string file_system;  // empty: unknown
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t available = 0;
};

// An interface's counters and, against the same interface in the older reading, its rates.
struct InterfaceSample {
  InterfaceCounters counters;
  InterfaceRates rates;
};

// The machine's traffic: the sums over the physical interfaces of a sample, each counted once
// (filter rows are never listed; virtual, tunnel and loopback interfaces are left out of the sums).
struct PhysicalTraffic {
  uint32_t interfaces = 0;  // how many physical interfaces the sums cover
  // Cumulative; a sum that changes when an adapter comes or goes, so rates come from the rate sums.
  uint64_t received_bytes = 0;
  uint64_t sent_bytes = 0;
  // The sums of the rates that are known; empty when no physical interface has one.
  std::optional<double> received_bytes_per_second;
  std::optional<double> sent_bytes_per_second;
};

struct DiskSample {
  DiskCounters counters;
  double busy_seconds = 0;  // read and write time summed over requests, cumulative
  DiskRates rates;
};

// A temperature the system gives: a thermal zone's (named by the zone) or a GPU's (named by the
// adapter).
struct TemperatureSample {
  std::string name;
  double celsius = 0;
  std::string source;  // "thermalZone" or "gpu"
};

struct PowerSample {
  sensors::PowerStatus status;
  std::vector<sensors::Battery> batteries;
};

struct Sample {
  // The parts this sample gives; the others are left empty here and absent from its JavaScript
  // form.
  SampleParts parts = SampleParts::all();
  int64_t filetime = 0;  // when the newer reading was taken, 100 ns units since 1601
  double interval = 0;   // seconds since the older reading; 0 when none passed
  CpuSample cpu;
  MemorySample memory;
  std::vector<ProcessSample> processes;
  std::vector<VolumeSample> volumes;
  std::vector<InterfaceSample> interfaces;
  PhysicalTraffic network;
  std::vector<DiskSample> disks;
  std::vector<gpu::GpuAdapterReading> gpus;
  std::optional<std::vector<gpu::GpuProcessReading>> gpu_processes;
  std::optional<std::vector<TemperatureSample>> temperatures;
  std::optional<PowerSample> power;
};

}  // namespace norvane::monitor

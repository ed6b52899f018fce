#pragma once
// Raw readings for the CPU information. Each returns our own types; nothing here rounds, converts
// units or chooses a fall-back.
#include <cstdint>
#include <optional>
#include <vector>

#include "host_processor/cpu_compute.h"

namespace norvane {

// dwNumberOfProcessors of GetSystemInfo.
uint32_t read_logical_processor_count();

// The active processors of every group (GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)), which
// GetSystemTimes and a process's times count over; GetSystemInfo's count where that call fails.
uint32_t read_processors_in_all_groups();

// Both GetLogicalProcessorInformation calls: the size query, then, only when its length can hold
// whole records, the call with a buffer of that length.
LogicalProcessorReading read_logical_processor_information();

// What CPUID tells about the brand text: the highest extended leaf, and the registers of the
// three brand leaves (left zero when the processor does not have them).
struct CpuidBrand {
  uint32_t highest_extended_leaf = 0;
  BrandRegisters registers{};
};
CpuidBrand read_cpuid_brand();

// CurrentMhz of each processor's PROCESSOR_POWER_INFORMATION from CallNtPowerInformation, for
// `processor_count` processors; nothing when the call fails.
std::optional<std::vector<uint32_t>> read_current_mhz(uint32_t processor_count);

// GetSystemTimes; nothing when it fails.
std::optional<SystemTimes> read_system_times();

}  // namespace norvane

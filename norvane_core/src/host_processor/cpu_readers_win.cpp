#include <windows.h>
#include <intrin.h>

#include <cstddef>
#include <cstring>

#include "common/debug_win.h"
#include "common/win_time.h"
#include "host_processor/cpu_readers.h"

extern "C" {
// Declared here because MinGW's headers lack it; powrprof exports it.
__declspec(dllimport) LONG WINAPI
    CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG input_length,
                           PVOID output, ULONG output_length);
}

namespace norvane {
namespace {

// PROCESSOR_POWER_INFORMATION, as CallNtPowerInformation(ProcessorInformation) fills it: one
// 24-byte record per processor.
struct ProcessorPowerInformation {
  ULONG Number;
  ULONG MaxMhz;
  ULONG CurrentMhz;
  ULONG MhzLimit;
  ULONG MaxIdleState;
  ULONG CurrentIdleState;
};
static_assert(sizeof(ProcessorPowerInformation) == 24, "record size of the power information");

static_assert(sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) == kLogicalProcessorRecordSize,
              "the pure core count assumes the 64-bit record size");
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION, Relationship) == kRelationshipOffset,
              "the pure core count reads Relationship at this offset");
static_assert(RelationProcessorCore == kRelationProcessorCore, "processor core relationship");

}  // namespace

uint32_t read_logical_processor_count() {
  SYSTEM_INFO info;
  std::memset(&info, 0, sizeof(info));
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

uint32_t read_processors_in_all_groups() {
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active != 0 ? active : read_logical_processor_count();
}

LogicalProcessorReading read_logical_processor_information() {
  LogicalProcessorReading reading;
  DWORD length = 0;
  // Fails with ERROR_INSUFFICIENT_BUFFER by design; only the length it writes back matters.
  GetLogicalProcessorInformation(nullptr, &length);
  reading.probed_length = length;
  if (!usable_record_length(length)) {
    return reading;
  }
  reading.bytes.assign(length, 0);
  DWORD returned = length;
  reading.filled =
      GetLogicalProcessorInformation(
          reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(reading.bytes.data()),
          &returned) != FALSE;
  reading.returned_length = returned;
  if (!reading.filled) {
    win::debug_fallback("physical cores", "GetLogicalProcessorInformation", GetLastError());
  }
  return reading;
}

CpuidBrand read_cpuid_brand() {
  CpuidBrand brand;
  int regs[4] = {0, 0, 0, 0};
  __cpuid(regs, static_cast<int>(0x80000000u));
  brand.highest_extended_leaf = static_cast<uint32_t>(regs[0]);
  if (!brand_leaves_available(brand.highest_extended_leaf)) {
    return brand;
  }
  for (uint32_t leaf = kFirstBrandLeaf; leaf <= kLastBrandLeaf; ++leaf) {
    __cpuid(regs, static_cast<int>(leaf));
    const size_t base = (leaf - kFirstBrandLeaf) * 4;
    for (size_t r = 0; r < 4; ++r) {
      brand.registers[base + r] = static_cast<uint32_t>(regs[r]);
    }
  }
  return brand;
}

std::optional<std::vector<uint32_t>> read_current_mhz(uint32_t processor_count) {
  if (processor_count == 0) {
    return std::nullopt;
  }
  std::vector<ProcessorPowerInformation> records(processor_count);
  const auto length = static_cast<ULONG>(records.size() * sizeof(ProcessorPowerInformation));
  const LONG status =
      CallNtPowerInformation(ProcessorInformation, nullptr, 0, records.data(), length);
  if (status < 0) {  // an NTSTATUS: negative values are failures
    win::debug_fallback("CPU clock", "CallNtPowerInformation(ProcessorInformation)",
                        static_cast<uint32_t>(status));
    return std::nullopt;
  }
  std::vector<uint32_t> mhz;
  mhz.reserve(records.size());
  for (const auto& record : records) {
    mhz.push_back(record.CurrentMhz);
  }
  return mhz;
}

std::optional<SystemTimes> read_system_times() {
  FILETIME idle;
  FILETIME kernel;
  FILETIME user;
  if (!GetSystemTimes(&idle, &kernel, &user)) {
    win::debug_fallback("CPU times", "GetSystemTimes", GetLastError());
    return std::nullopt;
  }
  return SystemTimes{filetime_to_u64(idle), filetime_to_u64(kernel), filetime_to_u64(user)};
}

}  // namespace norvane

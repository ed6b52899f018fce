#pragma once
// Pure arithmetic and text rules behind the CPU information.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_processor/cpu_info.h"

namespace norvane {

// --- Brand text (CPUID) ---

// The brand text lives in the extended leaves 0x80000002 to 0x80000004; leaf 0x80000000 reports
// the highest extended leaf the processor has.
constexpr uint32_t kFirstBrandLeaf = 0x80000002u;
constexpr uint32_t kLastBrandLeaf = 0x80000004u;
bool brand_leaves_available(uint32_t highest_extended_leaf);

// EAX, EBX, ECX, EDX of each of the three brand leaves, in leaf order.
using BrandRegisters = std::array<uint32_t, 12>;

// The 48 bytes (each register low byte first) up to the first zero byte, when the processor has
// the brand leaves and the bytes are valid UTF-8; otherwise empty. Blanks are kept: some
// processors right-align the text with them.
std::string brand_text(uint32_t highest_extended_leaf, const BrandRegisters& registers);

// --- Frequency ---

// One entry per logical processor: the MHz that CallNtPowerInformation reported for it, or 0 for
// all of them when the call failed (or for processors it left out).
std::vector<uint64_t> entry_frequencies_mhz(const std::optional<std::vector<uint32_t>>& current_mhz,
                                            size_t processor_count);

// MHz to GHz in single precision on purpose: 3600 MHz gives 3.5999999f, and callers compare
// against figures computed this way.
float frequency_ghz(uint64_t mhz);

// --- Load ---

// getCpuInfo's load covers this long a window between its two readings.
constexpr std::chrono::milliseconds kCpuLoadWindow{200};

// GetSystemTimes, summed over all processors, in 100 ns units. The kernel time includes the idle
// time.
struct SystemTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
};

// Busy share of the processors' time between two readings, in percent:
// (Δkernel + Δuser − Δidle) / (Δkernel + Δuser). Nothing when no time passed or a counter ran
// backwards, which leaves nothing to divide.
std::optional<float> busy_percent(const SystemTimes& before, const SystemTimes& after);

// What one refresh of the load saw: whether the idle-time counter is in the query, the value it
// read (nothing when the read failed; a rate counter has none after its first collection), and
// the system times taken at the same moment (nothing when GetSystemTimes failed).
struct LoadSample {
  bool counter_present = false;
  std::optional<double> idle_percent;
  std::optional<SystemTimes> times;
};

// The overall load after a refresh. The idle-time counter comes first (100 − idle, in single
// precision). When it is missing or gives no value, the system times since the previous refresh
// measure the same window instead, so that a counter that cannot be had is not reported as an
// idle (0) or saturated (100) machine. Only when neither can be had does the counter's own
// fall-back stand: a failed read counts as 0 idle; a missing counter leaves the load unchanged.
float next_global_usage(float current, const LoadSample& sample,
                        const std::optional<SystemTimes>& previous_times);

// The load as reported: rounded half away from zero to a whole percent and kept within 0..100
// (an idle-time counter can read slightly above 100 when its samples straddle a tick).
float reported_usage(float global_usage);

// --- Cores ---

// GetLogicalProcessorInformation hands out 32-byte SYSTEM_LOGICAL_PROCESSOR_INFORMATION records on
// 64-bit Windows; Relationship is the 32-bit value at byte 8, and 0 means a processor core.
constexpr uint32_t kLogicalProcessorRecordSize = 32;
constexpr uint32_t kRelationshipOffset = 8;
constexpr uint32_t kRelationProcessorCore = 0;

// Whether the length the size query reported can hold a whole number of records, at least one.
bool usable_record_length(uint32_t length);

// What the two GetLogicalProcessorInformation calls gave.
struct LogicalProcessorReading {
  uint32_t probed_length = 0;    // the length the call without a buffer wrote back
  bool filled = false;           // whether the call with a buffer succeeded
  uint32_t returned_length = 0;  // the length that call wrote back
  std::vector<uint8_t> bytes;    // the buffer it filled
};

// The number of processor-core records, or the logical processor count when the reading cannot be
// used or holds no core record.
uint64_t physical_cores_from(const LogicalProcessorReading& reading, uint32_t logical_processors);

// --- Record ---

// What the CPU state holds for one logical processor.
struct CpuEntry {
  std::string brand;
  uint64_t frequency_mhz = 0;
};

CpuInfo cpu_info_from(const CpuEntry& first_processor, uint64_t physical_cores,
                      uint32_t logical_processors, float global_usage);

}  // namespace norvane

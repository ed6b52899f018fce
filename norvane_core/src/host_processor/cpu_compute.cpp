#include "host_processor/cpu_compute.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"

namespace norvane {

bool brand_leaves_available(uint32_t highest_extended_leaf) {
  return highest_extended_leaf >= kLastBrandLeaf;
}

std::string brand_text(uint32_t highest_extended_leaf, const BrandRegisters& registers) {
  if (!brand_leaves_available(highest_extended_leaf)) {
    return std::string();
  }
  std::string bytes;
  bytes.reserve(registers.size() * 4);
  for (const uint32_t reg : registers) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((reg >> shift) & 0xFFu));
    }
  }
  const size_t end = bytes.find('\0');
  if (end != std::string::npos) {
    bytes.resize(end);
  }
  return is_valid_utf8(bytes) ? bytes : std::string();
}

std::vector<uint64_t> entry_frequencies_mhz(const std::optional<std::vector<uint32_t>>& current_mhz,
                                            size_t processor_count) {
  std::vector<uint64_t> mhz(processor_count, 0);
  if (current_mhz) {
    const size_t known = std::min(processor_count, current_mhz->size());
    for (size_t i = 0; i < known; ++i) {
      mhz[i] = (*current_mhz)[i];
    }
  }
  return mhz;
}

float frequency_ghz(uint64_t mhz) {
  return static_cast<float>(mhz) / 1000.0f;
}

std::optional<float> busy_percent(const SystemTimes& before, const SystemTimes& after) {
  if (after.idle < before.idle || after.kernel < before.kernel || after.user < before.user) {
    return std::nullopt;
  }
  const uint64_t idle = after.idle - before.idle;
  const uint64_t total = (after.kernel - before.kernel) + (after.user - before.user);
  if (total == 0) {
    return std::nullopt;
  }
  // Idle beyond the total cannot be (kernel time includes it); read it as a fully idle window.
  const uint64_t busy = idle >= total ? 0 : total - idle;
  return static_cast<float>(static_cast<double>(busy) * 100.0 / static_cast<double>(total));
}

float next_global_usage(float current, const LoadSample& sample,
                        const std::optional<SystemTimes>& previous_times) {
  if (sample.counter_present && sample.idle_percent) {
    return 100.0f - static_cast<float>(*sample.idle_percent);
  }
  if (previous_times && sample.times) {
    if (const auto busy = busy_percent(*previous_times, *sample.times)) {
      return *busy;
    }
  }
  if (sample.counter_present) {
    return 100.0f;
  }
  return current;
}

float reported_usage(float global_usage) {
  const float whole = std::roundf(global_usage);
  // Written so that NaN and -0 both end up as 0.
  if (!(whole > 0.0f)) {
    return 0.0f;
  }
  return whole > 100.0f ? 100.0f : whole;
}

bool usable_record_length(uint32_t length) {
  return length >= kLogicalProcessorRecordSize && length % kLogicalProcessorRecordSize == 0;
}

uint64_t physical_cores_from(const LogicalProcessorReading& reading, uint32_t logical_processors) {
  if (!usable_record_length(reading.probed_length) || !reading.filled ||
      reading.returned_length < kLogicalProcessorRecordSize) {
    return logical_processors;
  }
  // Never trust a returned length beyond the buffer that was handed over.
  const size_t length = std::min<size_t>(reading.returned_length, reading.bytes.size());
  const size_t records = length / kLogicalProcessorRecordSize;
  uint64_t cores = 0;
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* field =
        reading.bytes.data() + i * kLogicalProcessorRecordSize + kRelationshipOffset;
    const uint32_t relationship =
        static_cast<uint32_t>(field[0]) | (static_cast<uint32_t>(field[1]) << 8) |
        (static_cast<uint32_t>(field[2]) << 16) | (static_cast<uint32_t>(field[3]) << 24);
    if (relationship == kRelationProcessorCore) {
      ++cores;
    }
  }
  return cores != 0 ? cores : logical_processors;
}

CpuInfo cpu_info_from(const CpuEntry& first_processor, uint64_t physical_cores,
                      uint32_t logical_processors, float global_usage) {
  CpuInfo info;
  info.modelName = first_processor.brand;
  // Low 32 bits; no machine comes near 2^32 cores.
  info.physicalCores = static_cast<uint32_t>(physical_cores);
  info.logicalCores = logical_processors;
  info.frequency = frequency_ghz(first_processor.frequency_mhz);
  info.usage = reported_usage(global_usage);
  return info;
}

}  // namespace norvane

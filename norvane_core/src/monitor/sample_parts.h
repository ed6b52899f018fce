#pragma once
// The parts of a monitor sample a program can ask for, named as the sample's own keys, and the
// reading each needs. A monitor takes only the readings of the parts it was asked for, so a
// program that wants the processors' load does not pay for the process list. Portable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvane::monitor {

// The one list of the parts: X(part, reading), where `reading` is the part whose platform calls
// give this part's figures (the machine's traffic is summed from the interfaces' reading). A new
// part is one line here and, where it has a reading of its own, one case of the reading source.
#define NORVANE_SAMPLE_PARTS(X) \
  X(cpu, cpu)                   \
  X(memory, memory)             \
  X(processes, processes)       \
  X(interfaces, interfaces)     \
  X(network, interfaces)        \
  X(disks, disks)               \
  X(volumes, volumes)           \
  X(gpus, gpus)                 \
  X(gpuProcesses, gpuProcesses) \
  X(temperatures, temperatures) \
  X(power, power)

enum class SamplePart : uint8_t {
#define NORVANE_SAMPLE_PART_ENUM(part, reading) part,
  NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_ENUM)
#undef NORVANE_SAMPLE_PART_ENUM
};

#define NORVANE_SAMPLE_PART_ONE(part, reading) +1
constexpr size_t kSamplePartCount = 0 NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_ONE);
#undef NORVANE_SAMPLE_PART_ONE
static_assert(kSamplePartCount <= 32, "the parts are bits of one 32-bit set");

// A set of parts.
class SampleParts {
 public:
  constexpr SampleParts() = default;
  static constexpr SampleParts all() {
    SampleParts parts;
    parts.bits_ = kSamplePartCount == 32 ? ~uint32_t{0} : (uint32_t{1} << kSamplePartCount) - 1;
    return parts;
  }
  constexpr SampleParts with(SamplePart part) const {
    SampleParts parts = *this;
    parts.bits_ |= bit(part);
    return parts;
  }
  constexpr bool has(SamplePart part) const { return (bits_ & bit(part)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool operator==(const SampleParts& other) const { return bits_ == other.bits_; }
  constexpr bool operator!=(const SampleParts& other) const { return bits_ != other.bits_; }

 private:
  static constexpr uint32_t bit(SamplePart part) {
    return uint32_t{1} << static_cast<uint32_t>(part);
  }
  uint32_t bits_ = 0;
};

// The part a sample names `name` (its key in the sample), or nothing for a name of no part.
std::optional<SamplePart> sample_part_named(std::string_view name);

// The part's key in the sample.
std::string_view sample_part_name(SamplePart part);

// The part whose reading gives `part`'s figures.
SamplePart reading_of(SamplePart part);

// The readings the parts need, each once: the parts whose reading is theirs.
SampleParts readings_of(SampleParts parts);

// Every part, in the list's order (the sample's key order), for walking the list.
constexpr SamplePart kSampleParts[] = {
#define NORVANE_SAMPLE_PART_ITEM(part, reading) SamplePart::part,
    NORVANE_SAMPLE_PARTS(NORVANE_SAMPLE_PART_ITEM)
#undef NORVANE_SAMPLE_PART_ITEM
};

}  // namespace norvane::monitor

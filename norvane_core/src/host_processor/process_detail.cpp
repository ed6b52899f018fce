#include "host_processor/process_detail.h"

#include "common/little_endian.h"
#include "common/unicode_string.h"

namespace norvane {
namespace {

namespace offset {
constexpr size_t kPebBaseAddress = 0x08;     // in PROCESS_BASIC_INFORMATION, after ExitStatus
constexpr size_t kProcessParameters = 0x20;  // in the PEB
constexpr size_t kCommandLine = 0x70;        // in RTL_USER_PROCESS_PARAMETERS, a UNICODE_STRING
}  // namespace offset
static_assert(offset::kPebBaseAddress + 8 <= kBasicInformationBytes);
static_assert(offset::kProcessParameters + 8 <= kPebBytesRead);
static_assert(offset::kCommandLine + kUnicodeStringBytes <= kParametersBytesRead);

}  // namespace

std::optional<std::u16string> command_line_of_answer(const unsigned char* bytes, size_t size,
                                                     uint64_t base_address) {
  if (size < kUnicodeStringBytes) {
    return std::nullopt;
  }
  const CountedString s = counted_string_at(bytes);
  if (s.length == 0) {
    return std::u16string();  // a process started with an empty command line
  }
  std::u16string units = counted_string_units(bytes, size, base_address, 0);
  if (units.empty()) {
    return std::nullopt;
  }
  return units;
}

uint64_t peb_address_of(const unsigned char* basic_information) {
  return load64(basic_information + offset::kPebBaseAddress);
}

uint64_t parameters_address_of(const unsigned char* peb) {
  return load64(peb + offset::kProcessParameters);
}

RemoteText command_line_in_parameters(const unsigned char* parameters) {
  const CountedString s = counted_string_at(parameters + offset::kCommandLine);
  return RemoteText{s.address, s.length};
}

bool opened_is_listed(const OpenedProcess& opened, std::optional<int64_t> listed_create_time) {
  return !opened.opened || !opened.create_time || !listed_create_time ||
         *opened.create_time == *listed_create_time;
}

std::optional<std::string> priority_class_name(uint32_t value) {
  // The *_PRIORITY_CLASS values of the Windows SDK.
  switch (value) {
    case 0x40: return "idle";
    case 0x4000: return "belowNormal";
    case 0x20: return "normal";
    case 0x8000: return "aboveNormal";
    case 0x80: return "high";
    case 0x100: return "realtime";
    default: return std::nullopt;
  }
}

}  // namespace norvane

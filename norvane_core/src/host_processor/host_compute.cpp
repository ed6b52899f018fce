#include "host_processor/host_compute.h"

#include <array>
#include <limits>

#include "common/date_time.h"
#include "common/text.h"

namespace norvane {

std::optional<std::string> host_name_from_units(std::u16string_view units) {
  return utf16_to_utf8_strict(until_first_nul(units));
}

std::string registry_text_from_units(std::u16string_view units) {
  return utf16_to_utf8_replacing(without_trailing_nuls(units));
}

std::optional<std::string> build_text_from_value(uint32_t type, const std::vector<uint8_t>& bytes) {
  if (type != kRegSz && type != kRegExpandSz) {
    return std::nullopt;
  }
  // Half the byte count, truncated: an odd last byte is no unit.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  const std::u16string_view text = without_trailing_nuls(units);
  if (text.size() > kMaxBuildTextUnits) {
    return std::nullopt;
  }
  return registry_text_from_units(text);
}

std::optional<uint32_t> dword_from_value(uint32_t type, const std::vector<uint8_t>& bytes) {
  if (type != kRegDword || bytes.size() != 4) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

std::optional<uint32_t> parse_build_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) {
      return std::nullopt;
    }
  }
  return static_cast<uint32_t>(value);
}

std::string version_text(std::string_view build_text, std::optional<uint32_t> registry_major) {
  const auto build = parse_build_number(build_text);
  const uint32_t major =
      (build && *build >= kFirstWindows11Build) ? 11u : registry_major.value_or(0u);
  std::string text = std::to_string(major);
  text += " (";
  text += build_text;
  text += ")";
  return text;
}

std::optional<std::string_view> architecture_name(uint32_t code) {
  switch (code) {
    case 0: return "x86";
    case 1: return "mips";
    case 2: return "alpha";
    case 3: return "powerpc";
    case 5: return "arm";
    case 6: return "ia64";
    case 7: return "alpha64";
    case 9: return "x86_64";
    case 10: return "ia32";
    case 12: return "arm64";
    case 13: return "arm";
    case 14: return "ia32";
    default: return std::nullopt;
  }
}

bool filetime_before_unix_epoch(int64_t filetime) {
  return filetime < kFileTimeAtUnixEpoch;
}

uint64_t boot_time_seconds(int64_t now_filetime, uint64_t tick_ms) {
  if (filetime_before_unix_epoch(now_filetime)) {
    return 0;
  }
  const auto since_1970 = static_cast<uint64_t>(now_filetime - kFileTimeAtUnixEpoch);
  constexpr uint64_t kUnitsPerMs = 10000;
  // A tick count this large cannot be expressed in 100 ns units; it lies before 1970 anyway.
  if (tick_ms > since_1970 / kUnitsPerMs) {
    return 0;
  }
  const uint64_t boot_units = since_1970 - tick_ms * kUnitsPerMs;
  return boot_units / static_cast<uint64_t>(kFileTimeUnitsPerSecond);
}

uint64_t uptime_seconds(uint64_t tick_ms) {
  return tick_ms / 1000;
}

}  // namespace norvane

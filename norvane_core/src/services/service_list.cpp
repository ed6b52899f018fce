/*
 * Decodes a service manager's answer from plain bytes and names its numeric codes.
 * walk_service_list steps through the fixed-size entries at the front of the buffer and has
 * text_at translate each entry's two string pointers into offsets in that same buffer. Nothing is
 * dereferenced through the stored pointers, so the bytes may have been moved or copied as long as
 * base_address is the original address.
 */
#include "services/service_list.h"

#include <array>
#include <string_view>

#include "common/little_endian.h"
#include "common/text.h"

namespace norvane {
namespace {

// Offsets inside one ENUM_SERVICE_STATUS_PROCESSW on 64-bit Windows.
namespace offset {
constexpr size_t kServiceName = 0;   // LPWSTR
constexpr size_t kDisplayName = 8;   // LPWSTR
constexpr size_t kServiceType = 16;  // SERVICE_STATUS_PROCESS.dwServiceType
constexpr size_t kCurrentState = 20;
constexpr size_t kProcessId = 44;  // after ControlsAccepted, two exit codes, CheckPoint, WaitHint
}  // namespace offset
static_assert(offset::kProcessId + 4 + 4 <= kServiceEntryBytes);  // and dwServiceFlags

// The NUL-terminated text at a pointer into the answer, or empty when the pointer or the text
// leaves the answer.
std::optional<std::string> text_at(const unsigned char* bytes, size_t size, uint64_t base_address,
                                   uint64_t address) {
  // The lower bound is tested first because the subtraction is unsigned and would wrap for an
  // address below the base.
  if (address < base_address || address - base_address >= size) {
    return std::nullopt;  // a null pointer lies below any base
  }
  const size_t first = static_cast<size_t>(address - base_address);
  std::u16string units;
  // The offset advances only after two bytes were available, so it never passes size and the
  // subtraction cannot wrap. With size 101 and a text at 98, one unit is read at 98; at 100 a
  // single byte is left and the text counts as unterminated.
  for (size_t at = first; size - at >= 2; at += 2) {
    const char16_t unit = load16(bytes + at);
    if (unit == u'\0') {
      return utf16_to_utf8_replacing(units);
    }
    units.push_back(unit);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ServiceStatus>> walk_service_list(const unsigned char* bytes, size_t size,
                                                            uint32_t count, uint64_t base_address) {
  // Dividing avoids the overflow that multiplying count by the entry size could bring. 120 bytes
  // hold 120 / 56 = 2 entries, so a count of 3 is refused.
  if (count > size / kServiceEntryBytes) {
    return std::nullopt;
  }
  std::vector<ServiceStatus> services;
  services.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + i * kServiceEntryBytes;
    std::optional<std::string> name =
        text_at(bytes, size, base_address, load64(entry + offset::kServiceName));
    std::optional<std::string> display =
        text_at(bytes, size, base_address, load64(entry + offset::kDisplayName));
    // This tests for a missing text, not an empty one: a pointer to an immediate NUL yields an
    // empty string and the entry is kept.
    if (!name || !display) {
      return std::nullopt;
    }
    ServiceStatus s;
    s.name = std::move(*name);
    s.display_name = std::move(*display);
    s.service_type = load32(entry + offset::kServiceType);
    s.state = load32(entry + offset::kCurrentState);
    s.pid = load32(entry + offset::kProcessId);
    services.push_back(std::move(s));
  }
  return services;
}

std::optional<std::string> service_state_name(uint32_t state) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "stopped",         "startPending", "stopPending", "running",
      "continuePending", "pausePending", "paused"};
  // State codes start at 1, so 4 picks index 3, "running". Zero must be refused here, as
  // subtracting 1 would wrap to a huge index.
  if (state < 1 || state > kNames.size()) {
    return std::nullopt;
  }
  return std::string(kNames[state - 1]);
}

std::optional<std::string> service_start_type_name(uint32_t start_type) {
  static constexpr std::array<std::string_view, 5> kNames = {"boot", "system", "automatic",
                                                             "manual", "disabled"};
  // Start types count from 0 and index the table directly: 2 is "automatic".
  if (start_type >= kNames.size()) {
    return std::nullopt;
  }
  return std::string(kNames[start_type]);
}

}  // namespace norvane

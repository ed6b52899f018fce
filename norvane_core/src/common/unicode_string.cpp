#include "common/unicode_string.h"

#include "common/little_endian.h"

namespace norvane {

namespace {
constexpr size_t kLengthOffset = 0;  // USHORT, bytes without a terminator
constexpr size_t kBufferOffset = 8;  // PWSTR, after the maximum length and the padding
}  // namespace

CountedString counted_string_at(const unsigned char* at) {
  return CountedString{load64(at + kBufferOffset), load16(at + kLengthOffset) & ~size_t{1}};
}

std::u16string units_of(const unsigned char* bytes, size_t length) {
  std::u16string units(length / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(load16(bytes + 2 * i));
  }
  return units;
}

std::u16string counted_string_units(const unsigned char* bytes, size_t size, uint64_t base_address,
                                    size_t at) {
  if (at > size || size - at < kUnicodeStringBytes) {
    return {};
  }
  const CountedString s = counted_string_at(bytes + at);
  if (s.address == 0 || s.length == 0 || s.address < base_address ||
      s.address - base_address > size || size - (s.address - base_address) < s.length) {
    return {};
  }
  return units_of(bytes + (s.address - base_address), s.length);
}

}  // namespace norvane

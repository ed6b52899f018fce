#pragma once
// Text conversions between the UTF-16 that Windows hands out and the UTF-8 used everywhere above
// the readers. Two decodings exist on purpose: names that identify something (a host name, an
// interface alias) must round-trip and are refused when broken, while display texts (registry
// values, executable names, labels) are kept readable with U+FFFD in place of a broken unit.
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

// Strict: an unpaired surrogate anywhere gives no text at all.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units);

// Replacing: each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_replacing(std::u16string_view units);

// The units before the first NUL, or all of them when there is none.
std::u16string_view until_first_nul(std::u16string_view units);

// Removes every NUL at the end of the units.
std::u16string_view without_trailing_nuls(std::u16string_view units);

bool is_valid_utf8(std::string_view bytes);

// UTF-8 to UTF-16 for paths and names handed back to Windows; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace norvane

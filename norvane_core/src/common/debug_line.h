#pragma once
// The text of the NORVANE_DEBUG channel (see common/debug_win.h), kept apart from the platform
// calls so that it is unit-tested.
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

// Whether a value of the NORVANE_DEBUG variable turns the channel on: exactly "1". Anything else,
// an empty value included, leaves it off, so that the channel is never on by accident.
bool debug_value_enables(std::u16string_view value);

// "<call> failed with 0x<code in eight hex digits> (<code in decimal>)": Win32 error codes read
// best in decimal (126), status codes (NTSTATUS, HRESULT, PDH) in hexadecimal (0xC0000BB9).
std::string call_failure_text(std::string_view call, uint32_t code);

// One line of the channel: "norvane: <reading> fell back: <why>\n".
std::string fallback_line(std::string_view reading, std::string_view why);

}  // namespace norvane

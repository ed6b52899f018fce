#pragma once
// Pure arithmetic and text rules behind the host information.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The host name from the units GetComputerNameExW filled: up to the first NUL, decoded strictly;
// nothing when the name is not valid UTF-16.
std::optional<std::string> host_name_from_units(std::u16string_view units);

// A registry text value from its UTF-16 units: broken units replaced, trailing NULs removed.
std::string registry_text_from_units(std::u16string_view units);

// Registry value types as the system numbers them, so that the rules below need no Windows
// header.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegDword = 4;

// A build number has at most ten digits; this leaves room for whatever text a system keeps there
// while a value of thousands of characters, which is no build, is not put into the version text.
constexpr size_t kMaxBuildTextUnits = 64;

// "CurrentBuildNumber" as text: a text value (REG_SZ, REG_EXPAND_SZ) of at most
// kMaxBuildTextUnits units once its trailing NULs are gone, decoded as registry_text_from_units
// does; nothing for any other value (a number stored there would decode into a character).
std::optional<std::string> build_text_from_value(uint32_t type, const std::vector<uint8_t>& bytes);

// "CurrentMajorVersionNumber": a REG_DWORD of four bytes, little-endian; nothing otherwise (the
// text "10" read as a number would be 3145777).
std::optional<uint32_t> dword_from_value(uint32_t type, const std::vector<uint8_t>& bytes);

// "CurrentBuildNumber" as an unsigned 32-bit decimal: an optional leading '+', then at least one
// digit and nothing else, at most 4294967295.
std::optional<uint32_t> parse_build_number(std::string_view text);

// Builds of 22000 and above are Windows 11, although the registry still says 10 there.
constexpr uint32_t kFirstWindows11Build = 22000;

// "<major> (<build text>)". The major version is 11 on Windows 11 builds, otherwise the registry's
// "CurrentMajorVersionNumber", or 0 when that could not be read.
std::string version_text(std::string_view build_text, std::optional<uint32_t> registry_major);

// The name of a wProcessorArchitecture code; nothing for codes without one.
std::optional<std::string_view> architecture_name(uint32_t code);

// The boot instant in whole seconds since 1970: the present time (a FILETIME count of 100 ns units
// since 1601) less the milliseconds since boot, truncated to seconds; 0 when either lies before
// 1970. Exact in 64 bits: the count is below 2^63 and everything is done in 100 ns units.
uint64_t boot_time_seconds(int64_t now_filetime, uint64_t tick_ms);

// Whether the present time lies before 1970, in which case the boot time is 1970 and the tick
// count need not be read.
bool filetime_before_unix_epoch(int64_t filetime);

uint64_t uptime_seconds(uint64_t tick_ms);

}  // namespace norvane

#pragma once
// Pure arithmetic and text rules behind the host information.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

// The host name from the units GetComputerNameExW filled: up to the first NUL, decoded strictly;
// nothing when the name is not valid UTF-16.
std::optional<std::string> host_name_from_units(std::u16string_view units);

// A registry text value from its UTF-16 units: broken units replaced, trailing NULs removed.
std::string registry_text_from_units(std::u16string_view units);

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

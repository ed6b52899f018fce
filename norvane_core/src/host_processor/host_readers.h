#pragma once
// Raw readings for the host information. Each returns our own types; nothing here converts units
// or chooses a fall-back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

// The buffer GetComputerNameExW(ComputerNamePhysicalDnsHostname) filled; nothing when it failed.
std::optional<std::u16string> read_host_name_units();

// The UTF-16 units of a value under HKEY_LOCAL_MACHINE\<key>, whatever its type; nothing when
// the key or the value cannot be read.
std::optional<std::u16string> read_registry_units(std::u16string_view key,
                                                  std::u16string_view value);

// The first four bytes of a value under HKEY_LOCAL_MACHINE\<key> as a little-endian number,
// whatever its type.
std::optional<uint32_t> read_registry_u32(std::u16string_view key, std::u16string_view value);

// wProcessorArchitecture of GetSystemInfo.
uint32_t read_processor_architecture();

// GetSystemTimePreciseAsFileTime as a signed count of 100 ns units since 1601.
int64_t read_precise_filetime();

// GetTickCount64: milliseconds since boot.
uint64_t read_tick_count_ms();

}  // namespace norvane

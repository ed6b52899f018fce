#pragma once
// Raw readings for the host information. Each returns our own types; nothing here converts units
// or chooses a fall-back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The registry key handle type of the Windows headers, which this one leaves out.
struct HKEY__;

namespace norvane {

// The units GetComputerNameExW(ComputerNamePhysicalDnsHostname) filled; nothing when it failed.
std::optional<std::u16string> read_host_name_units();

// A key under HKEY_LOCAL_MACHINE, opened for reading once for all the values read from it and
// closed when the object goes. A key that cannot be opened gives no value.
class LocalMachineKey {
 public:
  explicit LocalMachineKey(std::u16string_view key);
  ~LocalMachineKey();
  LocalMachineKey(const LocalMachineKey&) = delete;
  LocalMachineKey& operator=(const LocalMachineKey&) = delete;

  // The UTF-16 units of a value, whatever its type; nothing when it cannot be read.
  std::optional<std::u16string> units(std::u16string_view value) const;
  // The first four bytes of a value as a little-endian number, whatever its type.
  std::optional<uint32_t> u32(std::u16string_view value) const;

 private:
  ::HKEY__* handle_ = nullptr;
};

// wProcessorArchitecture of GetSystemInfo.
uint32_t read_processor_architecture();

// GetTickCount64: milliseconds since boot.
uint64_t read_tick_count_ms();

}  // namespace norvane

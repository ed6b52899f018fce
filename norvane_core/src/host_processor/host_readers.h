#pragma once
// Raw readings for the host information. Each returns our own types; nothing here converts units
// or chooses a fall-back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registry key handle type of the Windows headers, which this one leaves out.
struct HKEY__;

namespace norvane {

struct RegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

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

  // A value's type, as the system numbers it (REG_SZ, REG_DWORD, ...), and its bytes, however
  // many; nothing when it cannot be read. What a caller takes from it is host_compute.h's rule.
  std::optional<RegistryValue> value(std::u16string_view name) const;

 private:
  ::HKEY__* handle_ = nullptr;
};

// wProcessorArchitecture of GetSystemInfo.
uint32_t read_processor_architecture();

// GetTickCount64: milliseconds since boot.
uint64_t read_tick_count_ms();

}  // namespace norvane

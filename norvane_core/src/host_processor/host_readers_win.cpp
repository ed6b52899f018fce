#include <windows.h>

#include <cstring>
#include <vector>

#include "common/win_resources.h"
#include "host_processor/host_readers.h"

namespace norvane {
namespace {

// Windows' wide characters are UTF-16 units; the readers hand them on as char16_t.
const wchar_t* wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

win::RegKey open_local_machine_key(std::u16string_view key) {
  win::RegKey handle;
  const std::u16string path(key);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path), 0, KEY_READ, handle.receive()) !=
      ERROR_SUCCESS) {
    handle.reset();
  }
  return handle;
}

}  // namespace

std::optional<std::u16string> read_host_name_units() {
  DWORD size = 0;
  // Asking without a buffer fails with ERROR_MORE_DATA and gives the size, NUL included.
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  std::vector<wchar_t> buffer(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, size > 0 ? buffer.data() : nullptr,
                          &size)) {
    return std::nullopt;
  }
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size());
}

std::optional<std::u16string> read_registry_units(std::u16string_view key,
                                                  std::u16string_view value) {
  const win::RegKey handle = open_local_machine_key(key);
  if (!handle) {
    return std::nullopt;
  }
  const std::u16string name(value);
  std::vector<BYTE> buffer(2048);
  DWORD size = static_cast<DWORD>(buffer.size());
  LSTATUS status;
  while ((status = RegQueryValueExW(handle.get(), wide(name), nullptr, nullptr, buffer.data(),
                                    &size)) == ERROR_MORE_DATA) {
    // The value grew or is larger than our guess: the system reported the size it needs.
    buffer.resize(size);
  }
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), buffer.data(), units.size() * sizeof(char16_t));
  return units;
}

std::optional<uint32_t> read_registry_u32(std::u16string_view key, std::u16string_view value) {
  const win::RegKey handle = open_local_machine_key(key);
  if (!handle) {
    return std::nullopt;
  }
  const std::u16string name(value);
  BYTE bytes[4] = {0, 0, 0, 0};
  DWORD size = sizeof(bytes);
  if (RegQueryValueExW(handle.get(), wide(name), nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint32_t read_processor_architecture() {
  SYSTEM_INFO info;
  std::memset(&info, 0, sizeof(info));
  GetSystemInfo(&info);
  return info.wProcessorArchitecture;
}

int64_t read_precise_filetime() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

uint64_t read_tick_count_ms() {
  return GetTickCount64();
}

}  // namespace norvane

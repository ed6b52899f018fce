#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/debug_win.h"
#include "host_processor/host_compute.h"
#include "host_processor/host_readers.h"

namespace norvane {
namespace {

// Windows' wide characters are UTF-16 units; the readers hand them on as char16_t.
const wchar_t* wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Room for any DNS host name (at most 255 characters and the terminator), so that one call does;
// a longer name is asked for again with the size the system reports.
constexpr DWORD kHostNameUnits = 256;

static_assert(kRegSz == REG_SZ && kRegExpandSz == REG_EXPAND_SZ && kRegDword == REG_DWORD,
              "the registry types of host_compute.h are the system's");

}  // namespace

std::optional<std::u16string> read_host_name_units() {
  std::vector<wchar_t> buffer(kHostNameUnits, L'\0');
  DWORD size = kHostNameUnits;
  BOOL named = GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &size);
  if (!named && GetLastError() == ERROR_MORE_DATA && size > buffer.size()) {
    buffer.assign(size, L'\0');  // the size reported includes the terminator
    named = GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &size);
  }
  if (!named) {
    win::debug_fallback("host name", "GetComputerNameExW", GetLastError());
    return std::nullopt;
  }
  // On success the size is the name's length without its terminator.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                        std::min<size_t>(size, buffer.size()));
}

LocalMachineKey::LocalMachineKey(std::u16string_view key) {
  const std::u16string path(key);
  HKEY handle = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path), 0, KEY_READ, &handle);
  if (status == ERROR_SUCCESS) {
    handle_ = handle;
  } else {
    win::debug_fallback("registry values", "RegOpenKeyExW", static_cast<uint32_t>(status));
  }
}

LocalMachineKey::~LocalMachineKey() {
  if (handle_ != nullptr) {
    RegCloseKey(handle_);
  }
}

std::optional<RegistryValue> LocalMachineKey::value(std::u16string_view name) const {
  if (handle_ == nullptr) {
    return std::nullopt;
  }
  const std::u16string text(name);
  RegistryValue value;
  value.bytes.resize(2048);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(value.bytes.size());
  LSTATUS status;
  while ((status = RegQueryValueExW(handle_, wide(text), nullptr, &type, value.bytes.data(),
                                    &size)) == ERROR_MORE_DATA) {
    // The value grew or is larger than our guess: the system reported the size it needs.
    value.bytes.resize(size);
  }
  if (status != ERROR_SUCCESS) {
    win::debug_fallback("registry value", "RegQueryValueExW", static_cast<uint32_t>(status));
    return std::nullopt;
  }
  value.bytes.resize(size);
  value.type = type;
  return value;
}

uint32_t read_processor_architecture() {
  SYSTEM_INFO info;
  std::memset(&info, 0, sizeof(info));
  GetSystemInfo(&info);
  return info.wProcessorArchitecture;
}

uint64_t read_tick_count_ms() {
  return GetTickCount64();
}

}  // namespace norvane

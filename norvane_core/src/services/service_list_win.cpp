#include <windows.h>
#include <winsvc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/debug_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "services/service_list.h"

namespace norvane {
namespace {

// The manager hands out at most this much per call, whatever the buffer; a longer list comes in
// several answers joined by the resume handle.
constexpr DWORD kLargestAnswer = 256 * 1024;

// The start type is read from the service's own registry key (its Start value, which the manager
// itself loads at boot and writes back on every configuration change) rather than asked of the
// manager with QueryServiceConfigW: that is an open of the service and two remote calls to the
// manager's process per service, where the key is one registry read in the calling process. The
// services key is opened once for the whole list.
std::optional<uint32_t> start_type_of(HKEY services_key, const std::string& name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS status =
      RegGetValueW(services_key, reinterpret_cast<LPCWSTR>(utf8_to_utf16(name).c_str()), L"Start",
                   RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) {
    win::debug_fallback("service start type", "RegGetValueW", static_cast<uint32_t>(status));
    return std::nullopt;
  }
  return value;
}

}  // namespace

ServiceList read_service_list() {
  ServiceList list;
  const win::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) {
    win::debug_fallback("services", "OpenSCManagerW", GetLastError());
    return list;
  }
  std::vector<ServiceStatus> statuses;
  // Room for about a thousand services at once: the answer needs the entries and their names.
  std::vector<unsigned char> buffer(64 * 1024);
  DWORD resume = 0;
  // Each round either finishes, takes a piece of the list, or grows the buffer once to what the
  // manager asked for; a list that keeps changing under the walk ends the rounds.
  for (int round = 0; round < 64; ++round) {
    DWORD needed = 0;
    DWORD returned = 0;
    const BOOL done = EnumServicesStatusExW(
        manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
        static_cast<DWORD>(buffer.size()), &needed, &returned, &resume, nullptr);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (!done && error != ERROR_MORE_DATA) {
      win::debug_fallback("services", "EnumServicesStatusExW", error);
      return list;
    }
    if (returned > 0) {
      std::optional<std::vector<ServiceStatus>> piece = walk_service_list(
          buffer.data(), buffer.size(), returned, reinterpret_cast<uintptr_t>(buffer.data()));
      if (!piece) {
        win::debug_fallback("services", "the manager's answer does not hold its entries");
        return list;
      }
      statuses.insert(statuses.end(), piece->begin(), piece->end());
    } else if (!done) {
      if (buffer.size() >= kLargestAnswer) {
        win::debug_fallback("services", "EnumServicesStatusExW", error);
        return list;
      }
      buffer.resize(std::min<size_t>(std::max<size_t>(needed, buffer.size() * 2), kLargestAnswer));
    }
    if (done) {
      list.read = true;
      break;
    }
  }
  if (!list.read) {
    win::debug_fallback("services", "the list changed on every try");
    return list;
  }
  win::RegKey services_key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services",
                                       0, KEY_READ, services_key.receive());
  if (opened != ERROR_SUCCESS) {
    win::debug_fallback("service start types", "RegOpenKeyExW", static_cast<uint32_t>(opened));
  }
  list.services.reserve(statuses.size());
  for (ServiceStatus& s : statuses) {
    ServiceEntry entry;
    if (services_key) {
      entry.start_type = start_type_of(services_key.get(), s.name);
    }
    entry.status = std::move(s);
    list.services.push_back(std::move(entry));
  }
  return list;
}

}  // namespace norvane

#pragma once
// The services the service manager lists (EnumServicesStatusExW with SC_ENUM_PROCESS_INFO), with
// the start type of each from its registry key. The reader asks for the list; the walk of the
// answer (an array of ENUM_SERVICE_STATUS_PROCESSW whose name pointers lead into the same buffer)
// and the names of the states and start types are pure functions, tested without Windows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane {

// One service of the manager's answer, in the system's codes.
struct ServiceStatus {
  std::string name;          // the key name, UTF-8, broken units replaced
  std::string display_name;  // UTF-8, broken units replaced
  uint32_t service_type = 0;
  uint32_t state = 0;  // SERVICE_STOPPED (1) to SERVICE_PAUSED (7)
  uint32_t pid = 0;    // 0 while the service runs in no process
};

// One service with its start type, as the collector hands it on.
struct ServiceEntry {
  ServiceStatus status;
  std::optional<uint32_t> start_type;  // the key's Start value; empty where it could not be read
};

// The bytes of one ENUM_SERVICE_STATUS_PROCESSW on 64-bit Windows: two string pointers, the nine
// DWORDs of SERVICE_STATUS_PROCESS, padded to the pointers' alignment.
constexpr size_t kServiceEntryBytes = 56;

// The services of an answer of `count` entries laid out as 64-bit Windows lays them out, its
// strings found through `base_address`, the address the buffer had when the system wrote it (the
// offset of a string is its pointer less that address). The answer is refused whole (empty
// optional) when it is malformed: the entries do not fit the bytes, or a name's pointer is null,
// lies outside the bytes, or its text has no terminator inside them.
std::optional<std::vector<ServiceStatus>> walk_service_list(const unsigned char* bytes, size_t size,
                                                            uint32_t count, uint64_t base_address);

// 'stopped', 'startPending', 'stopPending', 'running', 'continuePending', 'pausePending',
// 'paused'; empty for a code the system does not document.
std::optional<std::string> service_state_name(uint32_t state);

// 'boot', 'system', 'automatic', 'manual', 'disabled'; empty for any other code.
std::optional<std::string> service_start_type_name(uint32_t start_type);

// Every Win32 service of the manager's list with its start type; `read` is false, with a debug
// line, when the list could not be had. Windows only (service_list_win.cpp).
struct ServiceList {
  bool read = false;
  std::vector<ServiceEntry> services;
};
ServiceList read_service_list();

}  // namespace norvane

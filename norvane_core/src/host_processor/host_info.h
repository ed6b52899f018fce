#pragma once
#include <cstdint>
#include <string>

#include "common/date_time.h"

namespace norvane {

struct HostInfo {
  std::string hostName;   // physical DNS host name; empty when it cannot be had
  std::string osName;     // "Windows"
  std::string osVersion;  // e.g. "10 (19045)"
  std::string osType;     // "windows"
  std::string arch;       // e.g. "x86_64"
  DateTime bootTime;      // whole seconds, UTC
  uint64_t uptime = 0;    // seconds since boot
};

HostInfo collect_host_info();

}  // namespace norvane

#pragma once
// The JavaScript form of the host record: the uptime narrowed to its low 32 bits, everything else
// as collected.
#include <cstdint>
#include <string>
#include <tuple>

#include "convert.h"

namespace norvane::node {

struct JsHostInfo {
  std::string hostName;
  std::string osName;
  std::string osVersion;
  std::string osType;
  std::string arch;
  DateTime bootTime;
  uint32_t uptime = 0;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsHostInfo, hostName), NORVANE_FIELD(JsHostInfo, osName),
                           NORVANE_FIELD(JsHostInfo, osVersion), NORVANE_FIELD(JsHostInfo, osType),
                           NORVANE_FIELD(JsHostInfo, arch), NORVANE_FIELD(JsHostInfo, bootTime),
                           NORVANE_FIELD(JsHostInfo, uptime));
  }
};

}  // namespace norvane::node

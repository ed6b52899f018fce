#pragma once
// The JavaScript form of a network record, shared by getNetworkInfo and getCurrentNetwork:
// addresses and the MAC address as text, everything else as collected.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "convert.h"
#include "lib/norvane_core.h"

namespace norvane::node {

struct JsIpInfo {
  std::string ipAddress;
  uint8_t netmask = 0;  // the prefix length, not a dotted mask

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsIpInfo, ipAddress), NORVANE_FIELD(JsIpInfo, netmask));
  }
};

struct JsNetworkInfo {
  std::string name;
  std::vector<JsIpInfo> ipInfo;
  double upload = 0;    // from the RECEIVED bytes, as callers expect (see NetworkInfo)
  double download = 0;  // from the SENT bytes
  std::string macAddr;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsNetworkInfo, name), NORVANE_FIELD(JsNetworkInfo, ipInfo),
                           NORVANE_FIELD(JsNetworkInfo, upload),
                           NORVANE_FIELD(JsNetworkInfo, download),
                           NORVANE_FIELD(JsNetworkInfo, macAddr));
  }
};

JsNetworkInfo to_js_form(NetworkInfo info);
std::vector<JsNetworkInfo> to_js_form(std::vector<NetworkInfo> infos);

}  // namespace norvane::node

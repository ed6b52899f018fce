#include "disks_network/network_compute.h"

#include <cmath>
#include <string_view>

namespace norvane {
namespace {

double two_decimals(double value) {
  return std::round(value * 100.0) / 100.0;
}

NetworkInfo record_of(const std::string& name, const InterfaceEntry& entry, double upload,
                      double download) {
  NetworkInfo info;
  info.name = name;
  info.ipInfo = entry.addresses;
  info.upload = upload;
  info.download = download;
  info.macAddr = entry.mac;
  return info;
}

}  // namespace

double kib_figure(uint64_t bytes) {
  const float kib = static_cast<float>(bytes) * (1.0f / 1024.0f);
  return two_decimals(static_cast<double>(kib));
}

double interval_figure(uint64_t delta) {
  return two_decimals(static_cast<double>(delta) * (1.0 / 1024.0));
}

std::vector<NetworkInfo> network_infos(const InterfaceTable& table) {
  std::vector<NetworkInfo> infos;
  infos.reserve(table.size());
  for (const auto& [name, entry] : table) {
    // upload from the received bytes, download from the sent bytes (see NetworkInfo).
    infos.push_back(record_of(name, entry, kib_figure(entry.received), kib_figure(entry.sent)));
  }
  return infos;
}

bool is_loopback_name(const std::string& name) {
  const std::string_view text(name);
  return text.rfind("lo", 0) == 0 || text.rfind("Loopback", 0) == 0 ||
         text.find("loopback") != std::string_view::npos;
}

bool is_current_network_candidate(const std::string& name, const InterfaceEntry& entry) {
  if (is_loopback_name(name)) {
    return false;
  }
  for (const AddressEntry& address : entry.addresses) {
    if (address.address.family == IpFamily::V4) {
      return true;
    }
  }
  return false;
}

NetworkInfo choose_current_network(const InterfaceTable& table) {
  for (const auto& [name, entry] : table) {
    if (!is_current_network_candidate(name, entry)) {
      continue;
    }
    const uint64_t received = counter_delta(entry.received, entry.previousReceived);
    const uint64_t sent = counter_delta(entry.sent, entry.previousSent);
    // Any movement counts. Asked as "either is non-zero" rather than "their sum is non-zero":
    // a 64-bit sum of two large deltas can wrap to 0 and would hide the traffic.
    if (received != 0 || sent != 0) {
      return record_of(name, entry, interval_figure(received), interval_figure(sent));
    }
  }
  for (const auto& [name, entry] : table) {
    if (is_current_network_candidate(name, entry)) {
      return record_of(name, entry, 0.0, 0.0);
    }
  }
  NetworkInfo fallback;
  fallback.name = "unknown";
  return fallback;
}

}  // namespace norvane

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

bool is_current_network_candidate(const std::string& name, bool has_ipv4_address) {
  return has_ipv4_address && !is_loopback_name(name);
}

bool is_current_network_candidate(const std::string& name, const InterfaceEntry& entry) {
  bool has_ipv4 = false;
  for (const AddressEntry& address : entry.addresses) {
    has_ipv4 = has_ipv4 || address.address.family == IpFamily::V4;
  }
  return is_current_network_candidate(name, has_ipv4);
}

std::optional<CurrentNetworkChoice> current_network_choice(
    const std::vector<InterfaceMovement>& interfaces) {
  std::optional<CurrentNetworkChoice> first_candidate;
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const InterfaceMovement& m = interfaces[i];
    if (!m.candidate) {
      continue;
    }
    // Any movement counts. Asked as "either is non-zero" rather than "their sum is non-zero":
    // a 64-bit sum of two large deltas can wrap to 0 and would hide the traffic.
    if (m.received != 0 || m.sent != 0) {
      return CurrentNetworkChoice{i, true};
    }
    if (!first_candidate) {
      first_candidate = CurrentNetworkChoice{i, false};
    }
  }
  return first_candidate;
}

NetworkInfo unknown_network() {
  NetworkInfo fallback;
  fallback.name = "unknown";
  return fallback;
}

NetworkInfo choose_current_network(const InterfaceTable& table) {
  std::vector<InterfaceTable::const_iterator> entries;
  std::vector<InterfaceMovement> movements;
  for (auto it = table.begin(); it != table.end(); ++it) {
    const InterfaceEntry& entry = it->second;
    entries.push_back(it);
    movements.push_back({is_current_network_candidate(it->first, entry),
                         counter_delta(entry.received, entry.previousReceived),
                         counter_delta(entry.sent, entry.previousSent)});
  }
  const std::optional<CurrentNetworkChoice> choice = current_network_choice(movements);
  if (!choice) {
    return unknown_network();
  }
  const auto& [name, entry] = *entries[choice->index];
  const InterfaceMovement& moved = movements[choice->index];
  return choice->moved
             ? record_of(name, entry, interval_figure(moved.received), interval_figure(moved.sent))
             : record_of(name, entry, 0.0, 0.0);
}

}  // namespace norvane

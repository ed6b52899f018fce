#pragma once
// Pure figures and choices of the network collectors.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/counters.h"
#include "disks_network/interface_table.h"
#include "disks_network/network_info.h"

namespace norvane {

// A cumulative byte count in KiB with two decimals. The count goes through single precision on
// purpose: callers compare against figures computed this way, which keep about seven significant
// digits (2^34 + 1,024 bytes is 2^24 KiB, not 2^24 + 1).
double kib_figure(uint64_t bytes);

// The bytes moved during a sampling interval in KiB with two decimals, in double precision.
double interval_figure(uint64_t delta);

// One record per entry, in the table's order, with the cumulative figures of its current counts.
std::vector<NetworkInfo> network_infos(const InterfaceTable& table);

// A candidate for the current network: not a loopback name, and at least one IPv4 address.
bool is_current_network_candidate(const std::string& name, bool has_ipv4_address);
bool is_current_network_candidate(const std::string& name, const InterfaceEntry& entry);

// One interface as the choice of the current network sees it: whether it is a candidate, and
// the bytes it received and sent in the interval.
struct InterfaceMovement {
  bool candidate = false;
  uint64_t received = 0;
  uint64_t sent = 0;
};

// The choice: the first candidate that moved any bytes (moved), otherwise the first candidate;
// nothing when there is no candidate.
struct CurrentNetworkChoice {
  size_t index = 0;
  bool moved = false;
};
std::optional<CurrentNetworkChoice> current_network_choice(
    const std::vector<InterfaceMovement>& interfaces);

// The record when no interface qualifies: named "unknown", no addresses, an all-zero MAC address.
NetworkInfo unknown_network();

// getCurrentNetwork reads the table twice, this long apart.
constexpr std::chrono::milliseconds kCurrentNetworkWindow{100};

// The choice over a table read twice: the first candidate that moved any bytes between the two
// reads, with its interval figures; otherwise the first candidate with 0 and 0; otherwise the
// record named "unknown" with no addresses and an all-zero MAC address.
NetworkInfo choose_current_network(const InterfaceTable& table);

}  // namespace norvane

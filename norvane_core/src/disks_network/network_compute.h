#pragma once
// Pure figures and choices of the network collectors.
#include <chrono>
#include <cstdint>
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
bool is_current_network_candidate(const std::string& name, const InterfaceEntry& entry);

// getCurrentNetwork reads the table twice, this long apart.
constexpr std::chrono::milliseconds kCurrentNetworkWindow{100};

// The choice over a table read twice: the first candidate that moved any bytes between the two
// reads, with its interval figures; otherwise the first candidate with 0 and 0; otherwise the
// record named "unknown" with no addresses and an all-zero MAC address.
NetworkInfo choose_current_network(const InterfaceTable& table);

}  // namespace norvane

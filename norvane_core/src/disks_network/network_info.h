#pragma once
// The records of the network collectors. Addresses and the MAC address stay bytes here; the
// function bodies of the binding turn them into text when they copy the record into its
// JavaScript form.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/windowed.h"

namespace norvane {

enum class IpFamily : uint8_t { V4, V6 };

// One unicast address. A V4 address uses the first four bytes; the IPv6 scope (zone) is not kept.
struct IpAddress {
  IpFamily family = IpFamily::V4;
  std::array<uint8_t, 16> bytes{};

  friend bool operator==(const IpAddress& a, const IpAddress& b) {
    return a.family == b.family && a.bytes == b.bytes;
  }
  friend bool operator!=(const IpAddress& a, const IpAddress& b) { return !(a == b); }
};

// An address with its on-link prefix length (0 to 32 for IPv4, 0 to 128 for IPv6).
struct AddressEntry {
  IpAddress address;
  uint8_t prefixLength = 0;

  friend bool operator==(const AddressEntry& a, const AddressEntry& b) {
    return a.address == b.address && a.prefixLength == b.prefixLength;
  }
  friend bool operator!=(const AddressEntry& a, const AddressEntry& b) { return !(a == b); }
};

using MacAddress = std::array<uint8_t, 6>;

// One network interface.
//
// Beware the direction of the two figures, which callers of this interface rely on:
// `upload` is computed from the RECEIVED bytes (InOctets) and `download` from the SENT bytes
// (OutOctets). They read the other way round from what the words suggest; that mapping is kept
// on purpose and must not be "fixed" here or in the binding.
//
// For collect_network_info both are cumulative totals since the counters started, in KiB with two
// decimals. For collect_current_network they are the KiB received and sent during the 100 ms
// sampling interval (not scaled to a rate), or 0 when no candidate carried traffic.
struct NetworkInfo {
  std::string name;  // the interface alias, UTF-8
  std::vector<AddressEntry> ipInfo;
  double upload = 0;     // KiB received (InOctets), see above
  double download = 0;   // KiB sent (OutOctets), see above
  MacAddress macAddr{};  // all zero when unknown
};

// Every listed interface with its cumulative traffic. Never fails: an unreadable interface table
// gives an empty list.
std::vector<NetworkInfo> collect_network_info();

// The interface in use: the first non-loopback interface with an IPv4 address that carried
// traffic during a 100 ms window, else the first such interface, else a record named "unknown".
// Blocks the calling thread for the 100 ms window.
NetworkInfo collect_current_network();

// collect_current_network's two steps: the first read of the interface table, then (100 ms
// later) the second and the choice.
FirstReading<NetworkInfo> read_current_network_first();

// True for names that count as loopback: beginning with "lo" or "Loopback", or containing
// "loopback". Case matters, so "Local Area Connection" and "LOOPBACK" are not loopback names.
bool is_loopback_name(const std::string& name);

}  // namespace norvane

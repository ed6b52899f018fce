#pragma once
// Text forms of addresses, used when a network record is copied into its JavaScript form.
#include <string>

#include "disks_network/network_info.h"

namespace norvane {

// Four decimal numbers without leading zeros joined by ".", from the first four bytes.
std::string ipv4_text(const IpAddress& address);

// RFC 5952: lowercase hexadecimal groups without leading zeros, the first longest run of two or
// more zero groups as "::", and an IPv4-mapped address (::ffff:0:0/96) with a dotted tail. The
// deprecated IPv4-compatible form (::a.b.c.d) is not recognised: those addresses are written in
// hexadecimal like any other. No zone suffix.
std::string ipv6_text(const IpAddress& address);

// The text of either family.
std::string ip_address_text(const IpAddress& address);

// Six two-digit lowercase hexadecimal numbers joined by ":".
std::string mac_text(const MacAddress& mac);

}  // namespace norvane

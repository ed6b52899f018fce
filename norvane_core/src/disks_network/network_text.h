#pragma once
// Text forms of addresses, used when a network record is copied into its JavaScript form.
#include <string>
#include <string_view>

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

// The family of an address text that ip_address_text wrote: an IPv6 text always holds a ":"
// (an IPv4-mapped one also holds dots), an IPv4 text never does.
IpFamily family_of_address_text(std::string_view text);

// Six two-digit lowercase hexadecimal numbers joined by ":".
std::string mac_text(const MacAddress& mac);

}  // namespace norvane

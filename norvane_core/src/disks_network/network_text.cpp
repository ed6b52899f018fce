#include "disks_network/network_text.h"

#include <string>

namespace norvane {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_group(std::string& out, uint16_t group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 0xFu;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHexDigits[digit]);
      started = true;
    }
  }
}

std::string dotted(const uint8_t* bytes) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      out.push_back('.');
    }
    out += std::to_string(bytes[i]);
  }
  return out;
}

}  // namespace

std::string ipv4_text(const IpAddress& address) {
  return dotted(address.bytes.data());
}

std::string ipv6_text(const IpAddress& address) {
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) {
    groups[i] = static_cast<uint16_t>((address.bytes[2 * i] << 8) | address.bytes[2 * i + 1]);
  }
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) {
    return "::ffff:" + dotted(address.bytes.data() + 12);
  }

  // The first of the longest runs of zero groups; a run of one is not shortened.
  int best_start = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) {
      ++end;
    }
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }

  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += "::";
      i += best_length - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') {
      out.push_back(':');
    }
    append_hex_group(out, groups[i]);
  }
  return out;
}

std::string ip_address_text(const IpAddress& address) {
  return address.family == IpFamily::V4 ? ipv4_text(address) : ipv6_text(address);
}

std::string mac_text(const MacAddress& mac) {
  std::string out;
  for (size_t i = 0; i < mac.size(); ++i) {
    if (i > 0) {
      out.push_back(':');
    }
    out.push_back(kHexDigits[mac[i] >> 4]);
    out.push_back(kHexDigits[mac[i] & 0xF]);
  }
  return out;
}

IpFamily family_of_address_text(std::string_view text) {
  return text.find(':') == std::string_view::npos ? IpFamily::V4 : IpFamily::V6;
}

}  // namespace norvane

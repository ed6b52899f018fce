// Address texts against the C library: IPv6 must be what inet_ntop writes (both follow RFC 5952:
// lowercase groups, the first longest run of two or more zero groups as "::", the IPv4-mapped form
// with a dotted tail), except for the deprecated IPv4-compatible form ::a.b.c.d, which glibc still
// writes with a dotted tail and we write in hexadecimal on purpose. Every text must read back, with
// inet_pton, as the bytes it came from. Input: 16 address bytes (the first four are also the IPv4
// address), then six MAC bytes.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fuzz_input.h"
#include "disks_network/network_text.h"

using norvane::fuzz::FuzzInput;

namespace {

// glibc's inet_ntop writes a dotted tail when the first six groups are zero and the seventh is
// not (::ffff:a.b.c.d aside), i.e. for IPv4-compatible addresses other than :: and ::1.
bool is_ipv4_compatible(const uint8_t* bytes) {
  for (int i = 0; i < 12; ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return bytes[12] != 0 || bytes[13] != 0;
}

bool is_lowercase_text(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  norvane::IpAddress v6;
  v6.family = norvane::IpFamily::V6;
  for (uint8_t& b : v6.bytes) {
    b = input.byte();
  }
  norvane::MacAddress mac{};
  for (uint8_t& b : mac) {
    b = input.byte();
  }

  const std::string text = norvane::ipv6_text(v6);
  FUZZ_CHECK(norvane::ip_address_text(v6) == text);
  FUZZ_CHECK(is_lowercase_text(text));
  uint8_t back[16];
  FUZZ_CHECK(inet_pton(AF_INET6, text.c_str(), back) == 1);
  FUZZ_CHECK(std::memcmp(back, v6.bytes.data(), 16) == 0);
  if (is_ipv4_compatible(v6.bytes.data())) {
    FUZZ_CHECK(text.find('.') == std::string::npos);
    FUZZ_CHECK(text.rfind("::", 0) == 0);
  } else {
    char expected[INET6_ADDRSTRLEN];
    FUZZ_CHECK(inet_ntop(AF_INET6, v6.bytes.data(), expected, sizeof expected) != nullptr);
    FUZZ_CHECK(text == expected);
  }

  norvane::IpAddress v4 = v6;
  v4.family = norvane::IpFamily::V4;
  char expected_v4[INET_ADDRSTRLEN];
  FUZZ_CHECK(inet_ntop(AF_INET, v4.bytes.data(), expected_v4, sizeof expected_v4) != nullptr);
  FUZZ_CHECK(norvane::ipv4_text(v4) == expected_v4);
  FUZZ_CHECK(norvane::ip_address_text(v4) == expected_v4);

  const std::string mac_text = norvane::mac_text(mac);
  FUZZ_CHECK(mac_text.size() == 17);
  FUZZ_CHECK(is_lowercase_text(mac_text));
  unsigned parts[6];
  char tail = 0;
  FUZZ_CHECK(std::sscanf(mac_text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1],
                         &parts[2], &parts[3], &parts[4], &parts[5], &tail) == 6);
  for (int i = 0; i < 6; ++i) {
    FUZZ_CHECK(parts[i] == mac[static_cast<size_t>(i)]);
  }
  return 0;
}

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "disks_network/network_text.h"

namespace norvane {
namespace {

IpAddress v6_of_groups(const uint16_t (&groups)[8]) {
  IpAddress address;
  address.family = IpFamily::V6;
  for (int i = 0; i < 8; ++i) {
    address.bytes[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    address.bytes[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xFF);
  }
  return address;
}

std::string glibc_text(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN];
  EXPECT_NE(inet_ntop(AF_INET6, address.bytes.data(), text, sizeof(text)), nullptr);
  return text;
}

// Six zero groups and a non-zero seventh: glibc writes the old IPv4-compatible form.
bool ipv4_compatible(const uint16_t (&g)[8]) {
  return g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0 && g[6] != 0;
}

TEST(AddressText, Ipv4IsDottedDecimalWithoutLeadingZeros) {
  struct Case {
    uint8_t bytes[4];
    const char* text;
  };
  const Case cases[] = {
      {{192, 168, 1, 20}, "192.168.1.20"},
      {{0, 0, 0, 0}, "0.0.0.0"},
      {{10, 0, 7, 255}, "10.0.7.255"},
      {{1, 2, 3, 4}, "1.2.3.4"},
  };
  for (const auto& c : cases) {
    IpAddress address;
    address.family = IpFamily::V4;
    for (int i = 0; i < 4; ++i) {
      address.bytes[i] = c.bytes[i];
    }
    // Bytes past the fourth are not part of an IPv4 address.
    address.bytes[4] = 99;
    EXPECT_EQ(ipv4_text(address), c.text);
    EXPECT_EQ(ip_address_text(address), c.text);
  }
}

TEST(AddressText, Ipv6FollowsRfc5952) {
  struct Case {
    uint16_t groups[8];
    const char* text;
  };
  const Case cases[] = {
      {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},     // first of equal runs
      {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},  // a single 0 stays
      {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},             // the longest run wins
      {{0xfe80, 0, 0, 0, 0x21a, 0x2bff, 0xfe3c, 0x4d5e}, "fe80::21a:2bff:fe3c:4d5e"},
      {{0xABCD, 0x00EF, 0, 0, 0, 0, 0, 0}, "abcd:ef::"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "::ffff:192.0.2.1"},
      {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "::ffff:0.0.0.0"},
      // IPv4-compatible addresses are deprecated: written in hexadecimal, not dotted.
      {{0, 0, 0, 0, 0, 0, 0xc000, 0x0201}, "::c000:201"},
      {{0, 0, 0, 0, 0, 0, 0x0102, 0}, "::102:0"},
      // ffff elsewhere is no mapped address.
      {{0, 0, 0, 0, 0xffff, 0, 0xc000, 0x0201}, "::ffff:0:c000:201"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ipv6_text(v6_of_groups(c.groups)), c.text) << c.text;
    EXPECT_EQ(ip_address_text(v6_of_groups(c.groups)), c.text) << c.text;
  }
}

TEST(AddressText, Ipv6AgreesWithGlibcForEveryZeroPattern) {
  std::mt19937 random(20260101);
  // Non-zero groups with and without leading zeros.
  const uint16_t shapes[] = {0x1, 0xa, 0x10, 0xab, 0x100, 0xabc, 0x1000, 0xabcd, 0xffff};
  std::uniform_int_distribution<size_t> pick(0, sizeof(shapes) / sizeof(shapes[0]) - 1);
  std::uniform_int_distribution<unsigned> any(1, 0xffff);
  int compared = 0;
  for (unsigned zero_mask = 0; zero_mask < 256; ++zero_mask) {
    for (int round = 0; round < 8; ++round) {
      uint16_t groups[8];
      for (int i = 0; i < 8; ++i) {
        const bool zero = (zero_mask >> i) & 1u;
        groups[i] =
            zero ? 0 : static_cast<uint16_t>(round % 2 ? any(random) : shapes[pick(random)]);
      }
      if (ipv4_compatible(groups)) {
        continue;
      }
      const IpAddress address = v6_of_groups(groups);
      ASSERT_EQ(ipv6_text(address), glibc_text(address)) << "zero mask " << zero_mask;
      ++compared;
    }
  }
  // IPv4-mapped addresses, including zero bytes in the IPv4 part.
  for (int round = 0; round < 512; ++round) {
    std::uniform_int_distribution<unsigned> byte(0, 255);
    uint16_t groups[8] = {0, 0, 0, 0, 0, 0xffff, 0, 0};
    groups[6] = static_cast<uint16_t>(round % 3 == 0 ? 0 : (byte(random) << 8) | byte(random));
    groups[7] = static_cast<uint16_t>(round % 5 == 0 ? 0 : (byte(random) << 8) | byte(random));
    const IpAddress address = v6_of_groups(groups);
    ASSERT_EQ(ipv6_text(address), glibc_text(address));
  }
  EXPECT_GT(compared, 0);
}

// The text is all the JavaScript records keep of an address; the family read back from it must be
// the family it was written from, the IPv4-mapped form (dotted tail) included.
TEST(AddressText, FamilyReadBackFromTheTextIsTheWrittenOne) {
  IpAddress v4;
  v4.family = IpFamily::V4;
  v4.bytes = {10, 0, 0, 1};
  const IpAddress cases[] = {
      v4,
      v6_of_groups({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0114}),  // ::ffff:192.168.1.20
      v6_of_groups({0, 0, 0, 0, 0, 0, 0, 0}),                 // ::
      v6_of_groups({0xfe80, 0, 0, 0, 0, 0, 0, 1}),
  };
  for (const IpAddress& address : cases) {
    const std::string text = ip_address_text(address);
    EXPECT_EQ(family_of_address_text(text), address.family) << text;
  }
}

TEST(AddressText, MacIsSixLowercaseHexPairs) {
  struct Case {
    MacAddress mac;
    const char* text;
  };
  const Case cases[] = {
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00:1a:2b:3c:4d:5e"},
      {{0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
      {{0xff, 0xfe, 0x0a, 0xa0, 0x01, 0x10}, "ff:fe:0a:a0:01:10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mac_text(c.mac), c.text);
  }
}

}  // namespace
}  // namespace norvane

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/counter_rate.h"
#include "disks_network/interface_counters.h"
#include "disks_network/interface_table.h"
#include "windows_interface_rows.h"

namespace norvane {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

InterfaceCounterRow row(const std::u16string& alias, uint32_t index) {
  InterfaceCounterRow r;
  r.index = index;
  r.alias = alias;
  r.alias.resize(kMaxAliasUnits + 1, u'\0');
  r.operStatus = kOperStatusUp;
  return r;
}

InterfaceCounters counters(const std::string& name, uint32_t index, uint64_t received,
                           uint64_t sent, uint64_t received_packets = 0,
                           uint64_t sent_packets = 0) {
  InterfaceCounters c;
  c.name = name;
  c.index = index;
  c.receivedBytes = received;
  c.sentBytes = sent;
  c.receivedPackets = received_packets;
  c.sentPackets = sent_packets;
  return c;
}

TEST(CounterRates, DifferencePerSecondOrAbsent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    uint64_t previous;
    uint64_t now;
    double seconds;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {1000, 3000, 2.0, 1000.0},
      {1000, 1000, 1.0, 0.0},  // nothing moved is a rate of 0, not an absent one
      {0, 1500, 0.5, 3000.0},
      {kMax - 10, kMax, 1.0, 10.0},
      {0, kMax, 1.0, static_cast<double>(kMax)},
      {3000, 1000, 1.0, std::nullopt},  // went backwards: restarted counters
      {1000, 3000, 0.0, std::nullopt},
      {1000, 3000, -1.0, std::nullopt},
      {1000, 3000, nan, std::nullopt},
      {1000, 3000, inf, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counter_rate(c.previous, c.now, c.seconds), c.expected)
        << c.previous << " -> " << c.now << " in " << c.seconds;
  }
}

TEST(CounterRates, ThirtyTwoBitCountersWrapOnce) {
  struct Case {
    uint32_t previous;
    uint32_t now;
    double seconds;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {10, 30, 2.0, 10.0},
      {UINT32_MAX - 4, 5, 1.0, 10.0},  // passed 2^32 within the interval
      {UINT32_MAX, 0, 1.0, 1.0},
      {7, 7, 1.0, 0.0},
      {10, 30, 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapping_counter_rate(c.previous, c.now, c.seconds), c.expected)
        << c.previous << " -> " << c.now;
  }
}

TEST(InterfaceRates, EachDirectionOnItsOwn) {
  const InterfaceCounters before = counters("eth0", 2, 1000, 5000, 10, 50);
  struct Case {
    const char* what;
    InterfaceCounters now;
    double seconds;
    InterfaceRates expected;
  };
  const Case cases[] = {
      {"both move", counters("eth0", 2, 3000, 9000, 30, 90), 2.0, {1000.0, 2000.0, 10.0, 20.0}},
      {"idle", counters("eth0", 2, 1000, 5000, 10, 50), 1.0, {0.0, 0.0, 0.0, 0.0}},
      {"received restarted",
       counters("eth0", 2, 100, 6000, 1, 60),
       1.0,
       {std::nullopt, 1000.0, std::nullopt, 10.0}},
      {"zero interval", counters("eth0", 2, 3000, 9000, 30, 90), 0.0, {}},
  };
  for (const Case& c : cases) {
    const InterfaceRates rates = interface_rates(before, c.now, c.seconds);
    EXPECT_EQ(rates.receivedBytesPerSecond, c.expected.receivedBytesPerSecond) << c.what;
    EXPECT_EQ(rates.sentBytesPerSecond, c.expected.sentBytesPerSecond) << c.what;
    EXPECT_EQ(rates.receivedPacketsPerSecond, c.expected.receivedPacketsPerSecond) << c.what;
    EXPECT_EQ(rates.sentPacketsPerSecond, c.expected.sentPacketsPerSecond) << c.what;
  }
}

TEST(InterfaceRates, MatchedByIndexAndName) {
  const std::vector<InterfaceCounters> previous = {
      counters("lo", 1, 500, 500),
      counters("eth0", 2, 1000, 1000),
      counters("gone", 3, 7, 7),
      counters("veth-a", 4, 100, 100),
  };
  const std::vector<InterfaceCounters> now = {
      counters("veth-a", 9, 200, 200),  // re-created under its name: a new index, no rates
      counters("eth0", 2, 3000, 1500),  // listed in another order: still matched
      counters("new", 5, 50, 50),       // appeared
      counters("lo", 1, 600, 600),
      counters("renamed", 4, 300, 300),  // another interface on a freed index
  };
  const std::vector<InterfaceRates> rates = match_interface_rates(previous, now, 1.0);
  ASSERT_EQ(rates.size(), now.size());
  struct Expected {
    std::optional<double> received;
    std::optional<double> sent;
  };
  const Expected expected[] = {
      {std::nullopt, std::nullopt}, {2000.0, 500.0}, {std::nullopt, std::nullopt}, {100.0, 100.0},
      {std::nullopt, std::nullopt},
  };
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(rates[i].receivedBytesPerSecond, expected[i].received) << now[i].name;
    EXPECT_EQ(rates[i].sentBytesPerSecond, expected[i].sent) << now[i].name;
  }
  EXPECT_TRUE(match_interface_rates({}, now, 1.0)[1].receivedBytesPerSecond == std::nullopt);
  EXPECT_TRUE(match_interface_rates(previous, {}, 1.0).empty());
}

TEST(InterfaceCounterRows, EveryInterfaceButFilterModules) {
  InterfaceCounterRow ethernet = row(u"Ethernet", 7);
  ethernet.transmitLinkSpeed = 1000000000;
  ethernet.receiveLinkSpeed = 1000000000;
  InterfaceCounterRow filter = row(u"Ethernet-WFP Native MAC Layer LightWeight Filter-0000", 12);
  filter.filterInterface = true;
  InterfaceCounterRow idle = row(u"veth-b", 3);  // no link speed, no traffic, down
  idle.operStatus = 2;
  InterfaceCounterRow loopback = row(u"lo", 1);
  const std::vector<InterfaceCounters> list =
      interface_counters_of({ethernet, filter, idle, loopback});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Ethernet");
  EXPECT_EQ(list[0].index, 7u);
  EXPECT_TRUE(list[0].up);
  EXPECT_EQ(list[1].name, "veth-b");
  EXPECT_EQ(list[1].index, 3u);
  EXPECT_FALSE(list[1].up);
  EXPECT_EQ(list[2].name, "lo");
  EXPECT_TRUE(interface_counters_of({}).empty());
}

TEST(InterfaceKinds, FilterFlagFirstThenTypeThenHardwareFlag) {
  using fixture::kIfTypeEthernet;
  using fixture::kIfTypeIeee80211;
  struct Case {
    const char* what;
    bool hardware;
    bool filter;
    uint32_t type;
    InterfaceKind expected;
  };
  const Case cases[] = {
      {"a wired adapter", true, false, kIfTypeEthernet, InterfaceKind::Physical},
      {"a wireless adapter", true, false, kIfTypeIeee80211, InterfaceKind::Physical},
      {"a filter over a wired adapter", true, true, kIfTypeEthernet, InterfaceKind::Filter},
      {"a filter over a software adapter", false, true, kIfTypeEthernet, InterfaceKind::Filter},
      {"a filter of any type", false, true, kIfTypeTunnel, InterfaceKind::Filter},
      {"a virtual switch's host adapter", false, false, kIfTypeEthernet, InterfaceKind::Virtual},
      {"a VPN adapter (IF_TYPE_PROP_VIRTUAL)", false, false, 53, InterfaceKind::Virtual},
      {"Teredo, ISATAP, 6to4", false, false, kIfTypeTunnel, InterfaceKind::Tunnel},
      {"a tunnel claiming hardware", true, false, kIfTypeTunnel, InterfaceKind::Tunnel},
      {"loopback", false, false, kIfTypeSoftwareLoopback, InterfaceKind::Loopback},
      {"loopback claiming hardware", true, false, kIfTypeSoftwareLoopback, InterfaceKind::Loopback},
  };
  for (const Case& c : cases) {
    InterfaceCounterRow r = row(u"x", 1);
    r.hardwareInterface = c.hardware;
    r.filterInterface = c.filter;
    r.type = c.type;
    EXPECT_EQ(interface_kind(r), c.expected) << c.what;
  }
}

TEST(InterfaceCounterRows, AWindowsTableListsEachAdapterOnceWithItsKind) {
  const std::vector<InterfaceCounters> list =
      interface_counters_of(fixture::windows_desktop_rows(1));
  struct Expected {
    const char* name;
    uint32_t index;
    const char* kind;
    uint64_t received;
  };
  const Expected expected[] = {
      {"Loopback Pseudo-Interface 1", 1, "loopback", 0},
      {"Ethernet", 12, "physical", 5000},
      {"Hyper-V Virtual Switch Extension Adapter", 14, "virtual", 0},
      {"vEthernet (External Switch)", 22, "virtual", 4000},
      {"Wi-Fi", 9, "physical", 2000},
      {"Teredo Tunneling Pseudo-Interface", 16, "tunnel", 100},
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_EQ(list[i].index, expected[i].index) << expected[i].name;
    EXPECT_STREQ(interface_kind_name(list[i].kind), expected[i].kind) << expected[i].name;
    EXPECT_EQ(list[i].receivedBytes, expected[i].received) << expected[i].name;
  }
}

TEST(InterfaceCounterRows, OfRowsSharingANameTheLastStays) {
  // Wine lists an interface removed and created again twice, the old index first, both rows
  // with the new interface's figures.
  InterfaceCounterRow stale = row(u"veth-a", 2);
  stale.inOctets = 40;
  InterfaceCounterRow eth = row(u"eth0", 3);
  InterfaceCounterRow fresh = row(u"veth-a", 4);
  fresh.inOctets = 40;
  InterfaceCounterRow other = row(u"veth-b", 5);
  const std::vector<InterfaceCounters> list = interface_counters_of({stale, eth, fresh, other});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "eth0");
  EXPECT_EQ(list[1].name, "veth-a");
  EXPECT_EQ(list[1].index, 4u);
  EXPECT_EQ(list[2].name, "veth-b");
}

TEST(InterfaceCounterRows, LinkSpeedAbsentWhenUnknown) {
  struct Case {
    uint64_t transmit;
    uint64_t receive;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {0, 0, std::nullopt},  // what Wine reports for every interface
      {kMax, kMax, std::nullopt},
      {kMax, 0, std::nullopt},
      {1000000000, 1000000000, 1000000000},
      {100000000, 866000000, 866000000},  // an asymmetric wireless link: the larger
      {0, 54000000, 54000000},
      {10000000, kMax, 10000000},
  };
  for (const Case& c : cases) {
    InterfaceCounterRow r = row(u"wlan", 4);
    r.transmitLinkSpeed = c.transmit;
    r.receiveLinkSpeed = c.receive;
    EXPECT_EQ(interface_counters_of({r}).at(0).linkSpeed, c.expected)
        << c.transmit << "/" << c.receive;
  }
}

TEST(InterfaceCounterRows, CountersCopiedAndPacketsSummed) {
  InterfaceCounterRow r = row(u"eth0", 2);
  r.inOctets = 11;
  r.outOctets = 22;
  r.inUcastPkts = 30;
  r.inNUcastPkts = 3;
  r.outUcastPkts = 40;
  r.outNUcastPkts = 4;
  r.inErrors = 5;
  r.outErrors = 6;
  r.inDiscards = 7;
  r.outDiscards = 8;
  const InterfaceCounters c = interface_counters_of({r}).at(0);
  EXPECT_EQ(c.receivedBytes, 11u);
  EXPECT_EQ(c.sentBytes, 22u);
  EXPECT_EQ(c.receivedPackets, 33u);
  EXPECT_EQ(c.sentPackets, 44u);
  EXPECT_EQ(c.receiveErrors, 5u);
  EXPECT_EQ(c.sendErrors, 6u);
  EXPECT_EQ(c.receiveDrops, 7u);
  EXPECT_EQ(c.sendDrops, 8u);
}

TEST(InterfaceCounterRows, NamesUpToTheTerminatorAndKeptWhenBroken) {
  struct Case {
    std::u16string alias;
    std::string expected;
  };
  const Case cases[] = {
      {u"eth0", "eth0"},
      {std::u16string(u"eth0\0junk", 9), "eth0"},
      {u"r\u00e9seau", "r\xc3\xa9seau"},
      {std::u16string(1, static_cast<char16_t>(0xD800)) + u"x", "\xef\xbf\xbdx"},
      {std::u16string(kMaxAliasUnits + 5, u'a'), std::string(kMaxAliasUnits, 'a')},
  };
  for (const Case& c : cases) {
    InterfaceCounterRow r;
    r.alias = c.alias;
    EXPECT_EQ(interface_counters_of({r}).at(0).name, c.expected);
  }
}

}  // namespace
}  // namespace norvane

/*
 * Checks the path from raw interface rows and adapter records to the figures reported for a
 * network. Rows are filtered and named by select_rows, entered into a table keyed by name, then
 * given addresses and MAC addresses from adapter records matched by friendly name. The table is
 * the state carried from one read to the next: each entry holds the current and the previous
 * counters, and their difference is the traffic of the window. Interval figures therefore need two
 * successful reads in order, while the cumulative list works from the current counters alone.
 * Scripted answers stand in for the system calls, so failures and sequences can be replayed
 * exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/interface_table.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_info.h"

namespace norvane {
namespace {

// A connected Ethernet-like row with a GUID key of its own (derived from `key`).
InterfaceRow live_row(const std::u16string& alias, uint16_t key, uint64_t in, uint64_t out) {
  InterfaceRow row;
  // Data1 plays no part in the duplicate check, so distinct rows depend on data2 below. Two rows
  // built with the same `key` count as duplicates and select_rows drops both.
  row.guid.data1 = 0x1000u + key;
  row.guid.data2 = key;
  row.guid.data3 = 0x4E65;
  row.guid.data4 = {0x74, 0x44, 0x65, 0x76, 0, 0, 0, 1};
  row.transmitLinkSpeed = 1000000000;
  row.receiveLinkSpeed = 1000000000;
  // Any value but kMediaDisconnected would pass the filter; together with non-zero speeds and a
  // physical address length this makes the row pass is_considered_row until a test changes a
  // field.
  row.mediaConnectState = 1;
  row.physicalAddressLength = 6;
  row.alias = alias;
  // Pads the alias with NULs to a fixed length, so decoding has to stop at the first NUL to give
  // back the short name. A longer alias would be cut here.
  row.alias.resize(kMaxAliasUnits + 1, u'\0');
  row.inOctets = in;
  row.outOctets = out;
  return row;
}

IpAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  IpAddress address;
  address.family = IpFamily::V4;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  return address;
}

IpAddress v6_link_local(uint8_t last) {
  IpAddress address;
  address.family = IpFamily::V6;
  address.bytes[0] = 0xfe;
  address.bytes[1] = 0x80;
  address.bytes[15] = last;
  return address;
}

RawUnicastAddress raw(const IpAddress& address, uint8_t prefix) {
  RawUnicastAddress r;
  // Any family other than V4 becomes kFamilyInet6, so a record of an ignored family has to be
  // built by hand, as the address test does with 17.
  r.family = address.family == IpFamily::V4 ? kFamilyInet : kFamilyInet6;
  r.bytes = address.bytes;
  r.onLinkPrefixLength = prefix;
  return r;
}

std::vector<std::string> names_of(const std::vector<NamedCounters>& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) {
    names.push_back(r.name);
  }
  return names;
}

// Pins where precision is lost: the KiB value passes through a float before it is rounded to two
// decimals. 2^34 + 1024 bytes are 16777217 KiB, which is 2^24 + 1 and has no float of its own, so
// 16777216 comes out. UINT64_MAX likewise rounds up to 2^54 KiB.
TEST(NetworkFigures, CumulativeKibGoThroughSinglePrecision) {
  struct Case {
    uint64_t bytes;
    double kib;
  };
  const Case cases[] = {
      {0, 0.0},
      {1024, 1.0},
      {1536, 1.5},
      {2097152, 2048.0},
      {1000, 0.98},  // 0.9765625 rounds half away from zero at the second decimal
      {(uint64_t{1} << 34) + 1024, 16777216.0},  // the odd KiB is lost in single precision
      {UINT64_MAX, 18014398509481984.0},
  };
  for (const auto& c : cases) {
    // Compares doubles exactly, which works because the rounded result must be the very double
    // that the decimal literal denotes. A tolerance would hide a change of precision or of
    // rounding.
    EXPECT_EQ(kib_figure(c.bytes), c.kib) << c.bytes;
  }
}

// The counterpart of the cumulative case: the same 2^34 + 1024 bytes must keep their odd KiB here
// and give 16777217. Rounding to two decimals still applies, so 5000 / 1024 = 4.8828125 becomes
// 4.88 and 1034 / 1024 = 1.009765625 becomes 1.01. Sharing one helper between both figures would
// break one of the two tests.
TEST(NetworkFigures, IntervalKibStayInDoublePrecision) {
  struct Case {
    uint64_t bytes;
    double kib;
  };
  const Case cases[] = {
      {0, 0.0},     {5000, 4.88},
      {1024, 1.0},  {2048, 2.0},
      {1029, 1.0},  // 1.0048828125
      {1034, 1.01}, {(uint64_t{1} << 34) + 1024, 16777217.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interval_figure(c.bytes), c.kib) << c.bytes;
  }
}

// One non-zero speed in either direction is enough, and an unknown media state passes, since the
// state test rejects kMediaDisconnected rather than requiring a connected value. Each rejecting
// case spoils a single condition, so a failure points at the condition that changed.
TEST(InterfaceRows, OnlyLiveRowsWithAPhysicalAddressAreConsidered) {
  struct Case {
    const char* what;
    uint64_t transmit;
    uint64_t receive;
    uint32_t state;
    uint32_t physical_length;
    bool considered;
  };
  const Case cases[] = {
      {"connected", 1000, 1000, 1, 6, true},
      {"transmit speed only", 1000, 0, 1, 6, true},
      {"receive speed only", 0, 1000, 1, 6, true},
      {"state unknown", 1000, 1000, 0, 6, true},
      {"both speeds 0", 0, 0, 1, 6, false},
      {"disconnected", 1000, 1000, kMediaDisconnected, 6, false},
      {"no physical address", 1000, 1000, 1, 0, false},
  };
  for (const auto& c : cases) {
    InterfaceRow row = live_row(u"eth0", 1, 0, 0);
    row.transmitLinkSpeed = c.transmit;
    row.receiveLinkSpeed = c.receive;
    row.mediaConnectState = c.state;
    row.physicalAddressLength = c.physical_length;
    EXPECT_EQ(is_considered_row(row), c.considered) << c.what;
    // Runs the same row through select_rows, so the filter is checked where it is applied as well
    // as on its own. A lone row cannot be lost to a duplicate key.
    EXPECT_EQ(select_rows({row}).size(), c.considered ? 1u : 0u) << c.what;
  }
}

// The key is the GUID without Data1. When considered rows share it, none is kept as a
// representative; the whole group goes, and the survivors keep the order of the input.
TEST(InterfaceRows, RowsSharingAGroupKeyAreAllDropped) {
  InterfaceRow a = live_row(u"a", 1, 0, 0);
  InterfaceRow b = live_row(u"b", 2, 0, 0);
  InterfaceRow c = live_row(u"c", 3, 0, 0);
  InterfaceRow d = live_row(u"d", 4, 0, 0);
  struct Case {
    const char* what;
    std::vector<InterfaceRow> rows;
    std::vector<std::string> kept;
  };
  InterfaceRow b_as_a = b;  // same key as a, only Data1 differs
  // Data1 stays 0x1002 against 0x1001 in `a`, while data2, data3 and data4 now match, so the pair
  // collides only if Data1 is left out of the key.
  b_as_a.guid.data2 = a.guid.data2;
  InterfaceRow b_last_byte = b_as_a;  // like a but for the last Data4 byte
  b_last_byte.guid.data4[7] = 2;
  InterfaceRow b_data3 = b_as_a;
  b_data3.guid.data3 = 1;
  InterfaceRow dead_as_a = b_as_a;  // shares a's key but is not considered
  // Filtering must come before the counting of keys. If this disconnected row were counted, `a`
  // would be taken for a duplicate and vanish as well.
  dead_as_a.mediaConnectState = kMediaDisconnected;
  InterfaceRow d_as_c = d;
  d_as_c.guid = c.guid;
  const Case cases[] = {
      {"distinct keys keep table order", {c, a, b}, {"c", "a", "b"}},
      {"Data1 is not part of the key", {a, b_as_a, c}, {"c"}},
      {"Data4 byte differs", {a, b_last_byte}, {"a", "b"}},
      {"Data3 differs", {a, b_data3}, {"a", "b"}},
      {"only considered rows count", {a, dead_as_a}, {"a"}},
      {"three sharing one key", {a, b_as_a, c, d_as_c}, {}},
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(names_of(select_rows(cs.rows)), cs.kept) << cs.what;
  }
}

// Strict decoding means an unpaired surrogate makes the whole name fail instead of turning into a
// replacement character. Units from the first NUL on are not looked at, so a bad unit there does
// no harm.
TEST(InterfaceRows, AliasDecodesStrictlyUpToTheTerminator) {
  struct Case {
    const char* what;
    std::u16string alias;
    std::optional<std::string> name;
  };
  // One unit more than the limit and no NUL at all: decoding has to stop at kMaxAliasUnits by
  // itself, without relying on a terminator.
  const std::u16string long_alias(kMaxAliasUnits + 1, u'x');
  // Strings with an embedded NUL are given an explicit length, such as 9 for \"wlan\", the NUL and
  // \"junk\"; without it the constructor would stop at the NUL and the case would test nothing.
  // Lone surrogates are appended as char16_t values because a literal cannot spell them as a
  // universal character name.
  const Case cases[] = {
      {"ascii", u"Ethernet 2", "Ethernet 2"},
      {"non-ascii", u"Сеть-Ω", "\xD0\xA1\xD0\xB5\xD1\x82\xD1\x8C-\xCE\xA9"},
      {"up to the first NUL", std::u16string(u"wlan\0junk", 9), "wlan"},
      {"at most 257 units", long_alias, std::string(kMaxAliasUnits, 'x')},
      {"unpaired surrogate", std::u16string(u"eth") + char16_t(0xD800), std::nullopt},
      {"surrogate after the NUL is ignored", std::u16string(u"eth\0", 4) + char16_t(0xDC00), "eth"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alias_name(c.alias), c.name) << c.what;
  }
  // A row whose alias does not decode is dropped, the others stay.
  const auto rows = select_rows(
      {live_row(std::u16string(u"bad") + char16_t(0xDC00), 1, 0, 0), live_row(u"good", 2, 0, 0)});
  EXPECT_EQ(names_of(rows), std::vector<std::string>{"good"});
}

// The last argument of enter_rows decides whether entries missing from the read are removed.
// Without it they stay in the table with `seen` cleared.
TEST(InterfaceTableEntries, CountersMoveToPreviousOnEachRead) {
  InterfaceTable table;
  enter_rows(table, {{"eth0", 100, 10}, {"wlan0", 5, 6}}, false);
  ASSERT_EQ(table.size(), 2u);
  const InterfaceEntry& fresh = table.at("eth0");
  EXPECT_EQ(fresh.received, 100u);
  // A new entry starts with previous equal to current, so its first difference is 0. Starting from
  // 0 would report everything counted so far as traffic of the window.
  EXPECT_EQ(fresh.previousReceived, 100u);
  EXPECT_EQ(fresh.sent, 10u);
  EXPECT_EQ(fresh.previousSent, 10u);
  EXPECT_EQ(fresh.mac, MacAddress{});
  EXPECT_TRUE(fresh.addresses.empty());

  // A second read without wlan0: eth0 moves on, wlan0 stays but is unseen.
  enter_rows(table, {{"eth0", 300, 40}}, false);
  EXPECT_EQ(table.at("eth0").received, 300u);
  // The earlier current value has moved to previous, leaving 300 - 100 = 200 received and 40 - 10
  // = 30 sent as the difference between the reads.
  EXPECT_EQ(table.at("eth0").previousReceived, 100u);
  EXPECT_EQ(table.at("eth0").sent, 40u);
  EXPECT_EQ(table.at("eth0").previousSent, 10u);
  EXPECT_TRUE(table.at("eth0").seen);
  EXPECT_FALSE(table.at("wlan0").seen);

  // Pruning removes what the read did not find.
  enter_rows(table, {{"eth0", 300, 40}}, true);
  EXPECT_EQ(table.count("wlan0"), 0u);
  EXPECT_EQ(table.count("eth0"), 1u);
}

// The table is keyed by name, so the second row is treated like another read of the same entry.
// The first row sets both received values to 100; the second moves 100 to previous and stores 900,
// which leaves a difference of 800 after a single read.
TEST(InterfaceTableEntries, TwoRowsWithOneAliasLeaveTheLaterCountsCurrent) {
  InterfaceTable table;
  enter_rows(table, {{"vEthernet", 100, 1}, {"vEthernet", 900, 9}}, false);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at("vEthernet").received, 900u);
  EXPECT_EQ(table.at("vEthernet").previousReceived, 100u);
  EXPECT_EQ(table.at("vEthernet").sent, 9u);
  EXPECT_EQ(table.at("vEthernet").previousSent, 1u);
}

TEST(InterfaceAddresses, EqualPairsAreListedOnceAndOtherFamiliesIgnored) {
  RawUnicastAddress other;
  // A family that is neither of the two IP constants. The record has to be skipped, not stored as
  // an address whose family is unknown.
  other.family = 17;
  other.bytes[0] = 9;
  const std::vector<RawUnicastAddress> unicast = {
      raw(v6_link_local(1), 64),    raw(v4(192, 168, 1, 20), 24),
      raw(v4(192, 168, 1, 20), 24), other,
      raw(v4(192, 168, 1, 20), 16), raw(v6_link_local(1), 64),
  };
  const std::vector<AddressEntry> expected = {
      {v6_link_local(1), 64}, {v4(192, 168, 1, 20), 24}, {v4(192, 168, 1, 20), 16}};
  EXPECT_EQ(unique_addresses(unicast), expected);
}

TEST(InterfaceAddresses, AdaptersAttachByFriendlyName) {
  InterfaceTable table;
  enter_rows(table, {{"eth0", 0, 0}, {"wlan0", 0, 0}, {"spare", 0, 0}}, false);
  // Seeds old values so the outcomes can be told apart: a matched adapter replaces the list, even
  // with an empty one, whereas an entry that no adapter matches keeps what it had.
  table.at("wlan0").addresses = {{v4(10, 0, 0, 2), 8}};
  table.at("spare").addresses = {{v4(10, 9, 9, 9), 8}};
  table.at("spare").mac = {1, 2, 3, 4, 5, 6};

  AdapterRecord eth;
  eth.friendlyName = u"eth0";
  eth.unicast = {raw(v4(192, 168, 1, 20), 24)};
  eth.physicalAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x77, 0x88};
  eth.physicalAddressLength = 8;  // only the first six bytes are a MAC address
  AdapterRecord wlan;             // no IP address any more: the list empties
  wlan.friendlyName = u"wlan0";
  wlan.physicalAddress = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0, 0};
  wlan.physicalAddressLength = 0;  // taken all the same
  AdapterRecord broken;            // would name "spare" but does not decode
  broken.friendlyName = std::u16string(u"spare") + char16_t(0xD800);
  broken.unicast = {raw(v4(1, 1, 1, 1), 32)};
  AdapterRecord stranger;  // names no entry
  stranger.friendlyName = u"tun9";
  stranger.unicast = {raw(v4(2, 2, 2, 2), 32)};
  // The same list goes to both attach functions, which work independently of each other. Both
  // match against entries already in the table, so rows must have been entered first.
  const std::vector<AdapterRecord> adapters = {eth, wlan, broken, stranger};

  attach_addresses(table, adapters);
  attach_mac_addresses(table, adapters);

  EXPECT_EQ(table.at("eth0").addresses, (std::vector<AddressEntry>{{v4(192, 168, 1, 20), 24}}));
  EXPECT_EQ(table.at("eth0").mac, (MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_TRUE(table.at("wlan0").addresses.empty());
  EXPECT_EQ(table.at("wlan0").mac, (MacAddress{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
  // The undecodable name must not match on its readable part \"spare\", so the seeded address and
  // MAC survive.
  EXPECT_EQ(table.at("spare").addresses, (std::vector<AddressEntry>{{v4(10, 9, 9, 9), 8}}));
  EXPECT_EQ(table.at("spare").mac, (MacAddress{1, 2, 3, 4, 5, 6}));
  // An adapter without an entry must not create one; looking names up with operator[] on the table
  // would do so.
  EXPECT_EQ(table.count("tun9"), 0u);
}

// Replays scripted answers and records what was asked.
class ScriptedSource final : public InterfaceSource {
 public:
  std::deque<std::optional<std::vector<InterfaceRow>>> row_reads;
  std::deque<std::optional<std::vector<AdapterRecord>>> adapter_reads;
  int adapter_calls = 0;

  std::optional<std::vector<InterfaceRow>> interface_rows() override {
    // Copies the answer before pop_front destroys the element it came from.
    auto next = row_reads.front();
    row_reads.pop_front();
    return next;
  }
  std::optional<std::vector<AdapterRecord>> adapters() override {
    ++adapter_calls;
    auto next = adapter_reads.front();
    adapter_reads.pop_front();
    return next;
  }
};

// Builds a record with one address, always with prefix length 24, and a MAC address whose last
// byte tells adapters apart in the assertions.
AdapterRecord adapter(const std::u16string& name, const IpAddress& address, uint8_t mac_last) {
  AdapterRecord a;
  a.friendlyName = name;
  a.unicast = {raw(address, 24)};
  a.physicalAddress = {2, 0, 0, 0, 0, mac_last, 0, 0};
  a.physicalAddressLength = 6;
  return a;
}

TEST(InterfaceTableRead, AFailedRowQueryChangesNothingAndSkipsTheAdapters) {
  InterfaceTable table;
  ScriptedSource source;
  // The first read succeeds and the second gets nullopt. Just two adapter answers are queued, both
  // used up by the first read.
  source.row_reads = {std::vector<InterfaceRow>{live_row(u"eth0", 1, 500, 50)}, std::nullopt};
  source.adapter_reads = {std::vector<AdapterRecord>{adapter(u"eth0", v4(10, 0, 0, 1), 1)},
                          std::vector<AdapterRecord>{adapter(u"eth0", v4(10, 0, 0, 1), 1)}};
  read_interface_table(table, source, false);
  EXPECT_EQ(source.adapter_calls, 2);
  // A copy, not a reference, so the comparison below still holds the state from before the failed
  // read.
  const InterfaceTable before = table;

  // Pruning is requested on purpose: a failed query says nothing about which interfaces exist, so
  // it must neither remove eth0 nor clear its `seen` mark.
  read_interface_table(table, source, true);
  EXPECT_EQ(source.adapter_calls, 2);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.at("eth0").seen);
  EXPECT_EQ(table.at("eth0").received, before.at("eth0").received);
  EXPECT_EQ(table.at("eth0").addresses, before.at("eth0").addresses);
}

// The first adapter answer supplies the addresses and the second the MAC addresses. The mixed
// cases fix that order, and show that a failure of one query leaves the result of the other in
// place.
TEST(InterfaceTableRead, AddressesAndMacComeFromTwoSeparateAdapterQueries) {
  struct Case {
    const char* what;
    bool addresses_ok;
    bool macs_ok;
    bool has_address;
    bool has_mac;
  };
  const Case cases[] = {
      {"both succeed", true, true, true, true},
      {"address query fails", false, true, false, true},
      {"MAC query fails", true, false, true, false},
      {"both fail", false, false, false, false},
  };
  for (const auto& c : cases) {
    InterfaceTable table;
    ScriptedSource source;
    source.row_reads = {std::vector<InterfaceRow>{live_row(u"eth0", 1, 0, 0)}};
    const std::vector<AdapterRecord> list = {adapter(u"eth0", v4(10, 0, 0, 1), 7)};
    source.adapter_reads = {c.addresses_ok ? std::make_optional(list) : std::nullopt,
                            c.macs_ok ? std::make_optional(list) : std::nullopt};
    read_interface_table(table, source, false);
    ASSERT_EQ(table.size(), 1u) << c.what;
    EXPECT_EQ(!table.at("eth0").addresses.empty(), c.has_address) << c.what;
    // A new entry holds an all-zero MAC address, so equality with the adapter's value shows that
    // the second query took effect.
    EXPECT_EQ(table.at("eth0").mac == (MacAddress{2, 0, 0, 0, 0, 7}), c.has_mac) << c.what;
  }
}

// The result is the size that was passed to the successful call, not the size in its answer, which
// is 0 here. After three overflows the attempt ends with nullopt, and the 42000 reported last is
// never tried.
TEST(AdapterBuffer, GrowsToTheReportedSizeAtMostThreeCalls) {
  struct Case {
    const char* what;
    std::vector<BufferCallAnswer> answers;
    std::vector<uint32_t> sizes_asked;
    std::optional<uint32_t> result;
  };
  using S = BufferCallStatus;
  const Case cases[] = {
      {"fits at once", {{S::Success, 0}}, {15360}, 15360u},
      {"one overflow", {{S::BufferOverflow, 40000}, {S::Success, 0}}, {15360, 40000}, 40000u},
      {"grows twice",
       {{S::BufferOverflow, 40000}, {S::BufferOverflow, 41000}, {S::Success, 0}},
       {15360, 40000, 41000},
       41000u},
      {"still too small after three calls",
       {{S::BufferOverflow, 40000}, {S::BufferOverflow, 41000}, {S::BufferOverflow, 42000}},
       {15360, 40000, 41000},
       std::nullopt},
      {"other failure stops", {{S::Failure, 0}}, {15360}, std::nullopt},
      {"failure after an overflow",
       {{S::BufferOverflow, 40000}, {S::Failure, 0}},
       {15360, 40000},
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> asked;
    const auto result = call_with_growing_buffer(15360, 3, [&](uint32_t size) {
      asked.push_back(size);
      // A call beyond the script gets a failure instead of reading past the end of `answers`. The
      // extra size is still recorded in `asked`, so the comparison below reports it.
      return asked.size() <= c.answers.size() ? c.answers[asked.size() - 1]
                                              : BufferCallAnswer{S::Failure, 0};
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(asked, c.sizes_asked) << c.what;
  }
}

// Three rules meet here: a name starting with \"lo\", a name starting with \"Loopback\", or
// \"loopback\" anywhere. Hence \"local\" matches but \"Local Area Connection\" does not, and \"my
// Loopback\" fails because the capitalised form counts only at the start.
TEST(LoopbackNames, CaseSensitivePrefixesAndSubstring) {
  struct Case {
    std::string name;
    bool loopback;
  };
  const Case cases[] = {
      {"lo", true},
      {"local", true},
      {"loopback0", true},
      {"my-loopback", true},
      {"Loopback Pseudo-Interface 1", true},
      {"LoopbackX", true},
      {"Local Area Connection", false},
      {"LOOPBACK", false},
      {"Wi-Fi", false},
      {"l", false},
      {"", false},
      {"eth-lo", false},
      {"my Loopback", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_loopback_name(c.name), c.loopback) << c.name;
  }
}

// Fixes the direction of the figures: upload is taken from the received counter and download from
// the sent one, so 2097152 received bytes give an upload of 2048. Totals are used, not
// differences, which is why a single read is enough.
TEST(CumulativeList, OneRecordPerEntryUploadFromReceived) {
  InterfaceTable table;
  enter_rows(table, {{"eth0", 2097152, 1024}, {"wlan0", 1536, 0}}, false);
  table.at("eth0").addresses = {{v4(192, 168, 1, 20), 24}};
  table.at("eth0").mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  const auto infos = network_infos(table);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].name, "eth0");
  EXPECT_EQ(infos[0].upload, 2048.0);
  EXPECT_EQ(infos[0].download, 1.0);
  EXPECT_EQ(infos[0].ipInfo, table.at("eth0").addresses);
  EXPECT_EQ(infos[0].macAddr, table.at("eth0").mac);
  EXPECT_EQ(infos[1].name, "wlan0");
  EXPECT_EQ(infos[1].upload, 1.5);
  EXPECT_EQ(infos[1].download, 0.0);
  EXPECT_TRUE(infos[1].ipInfo.empty());
  EXPECT_TRUE(network_infos(InterfaceTable{}).empty());
}

// One entry of a table read twice.
struct Sampled {
  std::string name;
  uint64_t received_before, received_after, sent_before, sent_after;
  std::vector<AddressEntry> addresses;
};

// Fills entries directly instead of through enter_rows, which lets a case set any pair of previous
// and current values, including a counter that went backwards.
InterfaceTable sampled_table(const std::vector<Sampled>& entries) {
  InterfaceTable table;
  for (const auto& e : entries) {
    InterfaceEntry entry;
    entry.previousReceived = e.received_before;
    entry.received = e.received_after;
    entry.previousSent = e.sent_before;
    entry.sent = e.sent_after;
    entry.addresses = e.addresses;
    // Derives the last MAC byte from the length of the name, for example 6 for \"b-busy\" and 7
    // for \"a-quiet\", so picking the wrong entry usually shows in the MAC address too.
    entry.mac = {0, 0, 0, 0, 0, static_cast<uint8_t>(e.name.size())};
    entry.seen = true;
    table.emplace(e.name, entry);
  }
  return table;
}

// A candidate has an IPv4 address and a name that is not a loopback name. The first pass takes the
// first candidate, in name order, with traffic in either direction; if there is none, the second
// takes the first candidate with both figures 0.
TEST(CurrentNetworkChoice, FirstPassSecondPassAndFallback) {
  const std::vector<AddressEntry> ipv4 = {{v6_link_local(5), 64}, {v4(192, 168, 1, 20), 24}};
  const std::vector<AddressEntry> ipv6_only = {{v6_link_local(9), 64}};
  struct Case {
    const char* what;
    std::vector<Sampled> entries;  // the table iterates them by name
    std::string name;
    double upload;
    double download;
  };
  // A counter that fell from 9000 to 10 must give a difference of 0, not a huge unsigned one. The
  // two differences must also be tested separately: 2^63 + 2^63 wraps to 0 in 64 bits, although
  // each is 2^53 KiB of traffic.
  const Case cases[] = {
      {"traffic wins over an earlier quiet candidate",
       {{"a-quiet", 10, 10, 10, 10, ipv4}, {"b-busy", 0, 5000, 0, 1024, ipv4}},
       "b-busy",
       4.88,
       1.0},
      {"sent only counts as traffic",
       {{"a-quiet", 10, 10, 10, 10, ipv4}, {"b-sender", 7, 7, 0, 2048, ipv4}},
       "b-sender",
       0.0,
       2.0},
      {"first of two busy candidates",
       {{"a-busy", 0, 1024, 0, 0, ipv4}, {"b-busy", 0, 9999, 0, 0, ipv4}},
       "a-busy",
       1.0,
       0.0},
      {"no traffic: the first candidate with 0 and 0",
       {{"a-ipv6", 0, 9000, 0, 0, ipv6_only},
        {"b-quiet", 5, 5, 5, 5, ipv4},
        {"c-quiet", 6, 6, 6, 6, ipv4}},
       "b-quiet",
       0.0,
       0.0},
      {"a counter that went back is no traffic",
       {{"a-reset", 9000, 10, 9000, 10, ipv4}, {"b-quiet", 5, 5, 5, 5, ipv4}},
       "a-reset",
       0.0,
       0.0},
      {"deltas whose 64-bit sum wraps to 0 are still traffic",
       {{"a-quiet", 10, 10, 10, 10, ipv4},
        {"b-huge", 0, uint64_t{1} << 63, 0, uint64_t{1} << 63, ipv4}},
       "b-huge",
       9007199254740992.0,
       9007199254740992.0},
      {"loopback names are never chosen",
       {{"lo", 0, 4096, 0, 4096, ipv4},
        {"my-loopback", 0, 4096, 0, 0, ipv4},
        {"wlan0", 3, 3, 3, 3, ipv4}},
       "wlan0",
       0.0,
       0.0},
  };
  for (const auto& c : cases) {
    const InterfaceTable table = sampled_table(c.entries);
    const NetworkInfo chosen = choose_current_network(table);
    EXPECT_EQ(chosen.name, c.name) << c.what;
    EXPECT_EQ(chosen.upload, c.upload) << c.what;
    EXPECT_EQ(chosen.download, c.download) << c.what;
    // Addresses and MAC address must come from the same entry as the name. The lookup with at()
    // throws if a case expects a name that its table does not hold.
    EXPECT_EQ(chosen.ipInfo, table.at(c.name).addresses) << c.what;
    EXPECT_EQ(chosen.macAddr, table.at(c.name).mac) << c.what;
  }
}

// Without a candidate the result is a complete record named \"unknown\" with empty or zero fields,
// so a caller gets no error and must compare the name to notice. Traffic alone does not qualify an
// entry: 5000 received bytes are ignored when it lacks an IPv4 address.
TEST(CurrentNetworkChoice, FallbackRecordWhenNoEntryIsACandidate) {
  const std::vector<AddressEntry> ipv4 = {{v4(127, 0, 0, 1), 8}};
  const std::vector<InterfaceTable> tables = {
      InterfaceTable{},
      sampled_table({{"eth0", 0, 5000, 0, 0, {}}}),                        // no addresses
      sampled_table({{"eth0", 0, 5000, 0, 0, {{v6_link_local(1), 64}}}}),  // IPv6 only
      sampled_table({{"lo", 0, 5000, 0, 0, ipv4}, {"Loopback 1", 0, 1, 0, 1, ipv4}}),
  };
  for (size_t i = 0; i < tables.size(); ++i) {
    const NetworkInfo chosen = choose_current_network(tables[i]);
    EXPECT_EQ(chosen.name, "unknown") << i;
    EXPECT_TRUE(chosen.ipInfo.empty()) << i;
    EXPECT_EQ(chosen.upload, 0.0) << i;
    EXPECT_EQ(chosen.download, 0.0) << i;
    EXPECT_EQ(chosen.macAddr, MacAddress{}) << i;
  }
}

TEST(CurrentNetworkChoice, AFailedFirstReadLeavesNoTrafficToSee) {
  ScriptedSource source;
  source.row_reads = {std::nullopt, std::vector<InterfaceRow>{live_row(u"eth0", 1, 6000, 1324)}};
  const std::vector<AdapterRecord> adapters = {adapter(u"eth0", v4(10, 1, 0, 2), 1)};
  // Two answers are enough, since the failed first read does not query the adapters.
  source.adapter_reads = {adapters, adapters};
  InterfaceTable table;
  read_interface_table(table, source, false);
  EXPECT_TRUE(table.empty());
  // To the table this is the first sight of eth0, so previous is set equal to current. The 6000
  // and 1324 bytes are totals since some earlier time and must not appear as traffic of the
  // window.
  read_interface_table(table, source, true);
  const NetworkInfo chosen = choose_current_network(table);
  EXPECT_EQ(chosen.name, "eth0");
  EXPECT_EQ(chosen.upload, 0.0);
  EXPECT_EQ(chosen.download, 0.0);
  EXPECT_EQ(chosen.macAddr, (MacAddress{2, 0, 0, 0, 0, 1}));
}

// Runs the whole sequence a measurement needs: a read without pruning as the baseline, a read with
// pruning, then the choice.
TEST(CurrentNetworkChoice, TwoReadsOfTheTableMeasureTheWindow) {
  const IpAddress address = v4(10, 1, 0, 2);
  ScriptedSource source;
  // eth0 moves 5,000 bytes in and 1,024 out; gone0 vanishes; new0 appears in the second read
  // with large counters that were not carried in the window.
  source.row_reads = {
      std::vector<InterfaceRow>{live_row(u"eth0", 1, 1000, 300), live_row(u"gone0", 2, 0, 0)},
      std::vector<InterfaceRow>{live_row(u"eth0", 1, 6000, 1324),
                                live_row(u"new0", 3, 90000, 90000)}};
  // One list serves all four queries. It names interfaces that are absent from one of the reads,
  // which is harmless because adapters without an entry are passed over.
  const std::vector<AdapterRecord> adapters = {adapter(u"eth0", address, 1),
                                               adapter(u"gone0", v4(10, 2, 0, 2), 2),
                                               adapter(u"new0", v4(10, 3, 0, 2), 3)};
  source.adapter_reads = {adapters, adapters, adapters, adapters};
  InterfaceTable table;
  read_interface_table(table, source, false);
  read_interface_table(table, source, true);
  EXPECT_EQ(table.count("gone0"), 0u);
  ASSERT_EQ(table.count("new0"), 1u);
  // Checked directly because the choice below could not reveal a mistake: eth0 comes before new0
  // in name order and has traffic, so it would win even if new0 were credited with 90000 bytes.
  EXPECT_EQ(table.at("new0").previousReceived, 90000u);

  const NetworkInfo chosen = choose_current_network(table);
  EXPECT_EQ(chosen.name, "eth0");
  // 6000 - 1000 = 5000 received bytes give 4.88, and 1324 - 300 = 1024 sent bytes give 1.0.
  EXPECT_EQ(chosen.upload, 4.88);
  EXPECT_EQ(chosen.download, 1.0);
  EXPECT_EQ(chosen.ipInfo, (std::vector<AddressEntry>{{address, 24}}));
  EXPECT_EQ(chosen.macAddr, (MacAddress{2, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace norvane

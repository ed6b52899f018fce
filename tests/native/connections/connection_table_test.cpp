#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connections/connection_table.h"
#include "disks_network/network_text.h"

namespace norvane {
namespace {

// Tables built byte by byte as Windows writes them: a DWORD count, then the rows of
// MIB_TCPROW_OWNER_PID (24 bytes), MIB_TCP6ROW_OWNER_PID (56), MIB_UDPROW_OWNER_PID (12) or
// MIB_UDP6ROW_OWNER_PID (28). Addresses are in network order in memory; a port is in network order
// in the low word of its DWORD and the high word is left undefined (filled with junk here, so that
// a reader that takes the whole DWORD fails).
class Table {
 public:
  explicit Table(uint32_t count) { dword(count); }
  Table& dword(uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  Table& address(std::initializer_list<uint8_t> octets) {
    bytes_.insert(bytes_.end(), octets.begin(), octets.end());
    return *this;
  }
  Table& port(uint16_t port) {
    bytes_.push_back(static_cast<unsigned char>(port >> 8));
    bytes_.push_back(static_cast<unsigned char>(port & 0xFF));
    bytes_.push_back(0xA5);
    bytes_.push_back(0x5A);
    return *this;
  }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

const std::initializer_list<uint8_t> kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const std::initializer_list<uint8_t> kV6Doc = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0,    0,
                                               0,    0,    0,    0,    0, 0, 0x12, 0x34};

struct Expected {
  std::string local;
  uint16_t local_port;
  std::string remote;
  uint16_t remote_port;
  uint32_t state, pid;
};

void expect_rows(const std::optional<std::vector<ConnectionRow>>& rows,
                 const std::vector<Expected>& expected) {
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ConnectionRow& r = (*rows)[i];
    EXPECT_EQ(ip_address_text(r.local), expected[i].local);
    EXPECT_EQ(r.local_port, expected[i].local_port);
    EXPECT_EQ(ip_address_text(r.remote), expected[i].remote);
    EXPECT_EQ(r.remote_port, expected[i].remote_port);
    EXPECT_EQ(r.state, expected[i].state);
    EXPECT_EQ(r.pid, expected[i].pid);
  }
}

TEST(ConnectionTable, TcpIpv4RowsKeepAddressOrderAndSwapPorts) {
  Table t(3);
  t.dword(2).address({127, 0, 0, 1}).port(8080).address({0, 0, 0, 0}).port(0).dword(4242);
  t.dword(5).address({10, 1, 2, 3}).port(50123).address({192, 0, 2, 200}).port(443).dword(7);
  t.dword(11).address({127, 0, 0, 1}).port(1).address({127, 0, 0, 1}).port(65535).dword(0);
  expect_rows(read_connection_table(TableKind::Tcp4, t.bytes().data(), t.bytes().size()),
              {{"127.0.0.1", 8080, "0.0.0.0", 0, 2, 4242},
               {"10.1.2.3", 50123, "192.0.2.200", 443, 5, 7},
               {"127.0.0.1", 1, "127.0.0.1", 65535, 11, 0}});
}

TEST(ConnectionTable, TcpIpv6RowsSkipTheScopesAndReadStateAfterThem) {
  Table t(2);
  t.address(kV6Loopback).dword(0).port(3000).address(kV6Doc).dword(9).port(58000);
  t.dword(5).dword(31337);
  t.address(kV6Doc).dword(14).port(22).address(kV6Loopback).dword(0).port(0);
  t.dword(2).dword(4);
  expect_rows(
      read_connection_table(TableKind::Tcp6, t.bytes().data(), t.bytes().size()),
      {{"::1", 3000, "2001:db8::1234", 58000, 5, 31337}, {"2001:db8::1234", 22, "::1", 0, 2, 4}});
}

TEST(ConnectionTable, UdpRowsHaveNoRemoteEndNorState) {
  Table v4(2);
  v4.address({0, 0, 0, 0}).port(53).dword(1100);
  v4.address({192, 168, 7, 1}).port(5353).dword(0);
  expect_rows(read_connection_table(TableKind::Udp4, v4.bytes().data(), v4.bytes().size()),
              {{"0.0.0.0", 53, "0.0.0.0", 0, 0, 1100}, {"192.168.7.1", 5353, "0.0.0.0", 0, 0, 0}});
  Table v6(1);
  v6.address(kV6Doc).dword(3).port(123).dword(96);
  expect_rows(read_connection_table(TableKind::Udp6, v6.bytes().data(), v6.bytes().size()),
              {{"2001:db8::1234", 123, "::", 0, 0, 96}});
}

TEST(ConnectionTable, TheRowSizesAreThoseOfTheSystemsRows) {
  EXPECT_EQ(connection_row_bytes(TableKind::Tcp4), 24u);
  EXPECT_EQ(connection_row_bytes(TableKind::Tcp6), 56u);
  EXPECT_EQ(connection_row_bytes(TableKind::Udp4), 12u);
  EXPECT_EQ(connection_row_bytes(TableKind::Udp6), 28u);
}

// A buffer larger than its rows (the reader's room to spare) is fine; a count the bytes cannot
// hold, or no count at all, refuses the table whole.
TEST(ConnectionTable, CountsTheBytesCannotHoldAreRefused) {
  for (const TableKind kind :
       {TableKind::Tcp4, TableKind::Tcp6, TableKind::Udp4, TableKind::Udp6}) {
    const size_t row = connection_row_bytes(kind);
    SCOPED_TRACE(row);
    struct Case {
      uint32_t count;
      size_t size;
      bool read;
    } cases[] = {
        {0, 4, true},
        {2, 4 + 2 * row, true},
        {2, 4 + 2 * row + 7, true},
        {2, 4 + 2 * row - 1, false},
        {3, 4 + 2 * row, false},
        {0xFFFFFFFFu, 4 + 2 * row, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      std::vector<unsigned char> bytes(c.size, 0);
      for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(c.count >> (8 * i));
      const auto rows = read_connection_table(kind, bytes.data(), bytes.size());
      EXPECT_EQ(rows.has_value(), c.read);
      if (rows) {
        EXPECT_EQ(rows->size(), c.count);
      }
    }
    for (size_t size = 0; size < 4; ++size) {
      const std::vector<unsigned char> bytes(4, 0);
      EXPECT_FALSE(read_connection_table(kind, bytes.data(), size).has_value());
    }
  }
}

TEST(TcpStates, NamesFollowTheSystemsCodes) {
  const struct {
    uint32_t code;
    std::optional<std::string> name;
  } cases[] = {{0, std::nullopt}, {1, "closed"},      {2, "listen"},
               {3, "synSent"},    {4, "synReceived"}, {5, "established"},
               {6, "finWait1"},   {7, "finWait2"},    {8, "closeWait"},
               {9, "closing"},    {10, "lastAck"},    {11, "timeWait"},
               {12, "deleteTcb"}, {13, std::nullopt}, {0xFFFFFFFFu, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(tcp_state_name(c.code), c.name);
  }
}

TEST(TcpStates, EachRowCountsOnceUnderItsStateAndUnknownCodesNowhere) {
  std::vector<ConnectionRow> rows;
  for (uint32_t state : {2u, 2u, 5u, 5u, 5u, 11u, 12u, 0u, 13u}) {
    ConnectionRow r;
    r.state = state;
    rows.push_back(r);
  }
  const std::array<uint32_t, kTcpStateCount> expected = {0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(count_tcp_states(rows), expected);
}

}  // namespace
}  // namespace norvane

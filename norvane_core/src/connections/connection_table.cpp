#include "connections/connection_table.h"

#include <algorithm>

#include "common/little_endian.h"

namespace norvane {
namespace {

// Where each field of a row lies, and its size. Every row is made of DWORDs and byte arrays, so
// no table has padding: the rows follow the count at offset 4.
struct RowLayout {
  size_t bytes;
  IpFamily family;
  size_t local_address, local_port;
  std::optional<size_t> remote_address, remote_port, state;
  size_t pid;
};

RowLayout layout_of(TableKind kind) {
  switch (kind) {
    case TableKind::Tcp4:  // dwState, dwLocalAddr, dwLocalPort, dwRemoteAddr, dwRemotePort, pid
      return {24, IpFamily::V4, 4, 8, 12, 16, 0, 20};
    case TableKind::Tcp6:  // local[16], scope, port, remote[16], scope, port, dwState, pid
      return {56, IpFamily::V6, 0, 20, 24, 44, 48, 52};
    case TableKind::Udp4:  // dwLocalAddr, dwLocalPort, pid
      return {12, IpFamily::V4, 0, 4, std::nullopt, std::nullopt, std::nullopt, 8};
    case TableKind::Udp6:  // local[16], scope, port, pid
      return {28, IpFamily::V6, 0, 20, std::nullopt, std::nullopt, std::nullopt, 24};
  }
  return {0, IpFamily::V4, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0};
}

constexpr size_t kCountBytes = 4;

IpAddress address_at(const unsigned char* at, IpFamily family) {
  IpAddress address;
  address.family = family;
  std::copy_n(at, family == IpFamily::V4 ? 4 : 16, address.bytes.begin());
  return address;
}

// The port's two bytes come first in memory, high byte first.
uint16_t port_at(const unsigned char* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

}  // namespace

size_t connection_row_bytes(TableKind kind) {
  return layout_of(kind).bytes;
}

std::optional<std::vector<ConnectionRow>> read_connection_table(TableKind kind,
                                                                const unsigned char* bytes,
                                                                size_t size) {
  if (size < kCountBytes) {
    return std::nullopt;
  }
  const RowLayout layout = layout_of(kind);
  const uint32_t count = load32(bytes);
  if (count > (size - kCountBytes) / layout.bytes) {
    return std::nullopt;
  }
  std::vector<ConnectionRow> rows(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* row = bytes + kCountBytes + i * layout.bytes;
    ConnectionRow& r = rows[i];
    r.local = address_at(row + layout.local_address, layout.family);
    r.local_port = port_at(row + layout.local_port);
    r.remote.family = layout.family;
    if (layout.remote_address) {
      r.remote = address_at(row + *layout.remote_address, layout.family);
      r.remote_port = port_at(row + *layout.remote_port);
      r.state = load32(row + *layout.state);
    }
    r.pid = load32(row + layout.pid);
  }
  return rows;
}

std::optional<std::string> tcp_state_name(uint32_t state) {
  if (state < 1 || state > kTcpStateCount) {
    return std::nullopt;
  }
  return std::string(kTcpStateNames[state - 1]);
}

std::array<uint32_t, kTcpStateCount> count_tcp_states(const std::vector<ConnectionRow>& tcp) {
  std::array<uint32_t, kTcpStateCount> counts{};
  for (const ConnectionRow& row : tcp) {
    if (row.state >= 1 && row.state <= kTcpStateCount) {
      ++counts[row.state - 1];
    }
  }
  return counts;
}

}  // namespace norvane

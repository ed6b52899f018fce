#pragma once
// The TCP and UDP endpoints of the machine with their owning processes (GetExtendedTcpTable with
// TCP_TABLE_OWNER_PID_ALL, GetExtendedUdpTable with UDP_TABLE_OWNER_PID, IPv4 and IPv6). The
// readers ask for the four tables; reading the rows from the tables' bytes, and the names of the
// TCP states, are pure functions, tested without Windows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/network_info.h"

namespace norvane {

enum class TableKind : uint8_t { Tcp4, Tcp6, Udp4, Udp6 };

// One row of a table. Ports are host numbers (the tables hold them in network byte order, in the
// low two bytes of a DWORD whose other bytes the system leaves undefined); addresses keep the
// network order of their bytes. UDP rows have no remote end and no state.
struct ConnectionRow {
  IpAddress local;
  uint16_t local_port = 0;
  IpAddress remote;
  uint16_t remote_port = 0;
  uint32_t state = 0;  // MIB_TCP_STATE, 1 (closed) to 12 (delete TCB); 0 for UDP
  uint32_t pid = 0;
};

// The bytes of one row of each table (MIB_TCPROW_OWNER_PID, MIB_TCP6ROW_OWNER_PID,
// MIB_UDPROW_OWNER_PID, MIB_UDP6ROW_OWNER_PID), after the table's DWORD count.
size_t connection_row_bytes(TableKind kind);

// The rows of one table's answer: the number of entries, then the rows. A table whose count does
// not fit its bytes is refused whole (empty optional).
std::optional<std::vector<ConnectionRow>> read_connection_table(TableKind kind,
                                                                const unsigned char* bytes,
                                                                size_t size);

// The TCP states in the system's order (code 1 first), by the names the package gives them.
constexpr size_t kTcpStateCount = 12;
inline constexpr std::array<const char*, kTcpStateCount> kTcpStateNames = {
    "closed",   "listen",    "synSent", "synReceived", "established", "finWait1",
    "finWait2", "closeWait", "closing", "lastAck",     "timeWait",    "deleteTcb"};

// The name of a TCP state code; empty for a code the system does not document.
std::optional<std::string> tcp_state_name(uint32_t state);

// The count of rows in each documented state, in kTcpStateNames' order.
std::array<uint32_t, kTcpStateCount> count_tcp_states(const std::vector<ConnectionRow>& tcp);

// The four tables. A table that could not be had adds no rows, with a debug line; a protocol's flag
// is false when neither of its tables could be had.
struct ConnectionTables {
  bool tcp_read = false;
  bool udp_read = false;
  // On Windows an owning process 0 is the idle process, which holds the TIME_WAIT ends. Wine 8
  // reads the tables from Linux, which names no owner, and writes 0 into every row; Wine 10 names
  // the owner of its own sockets. Under Wine a 0 is therefore no owner at all.
  bool zero_pid_is_a_process = true;
  std::vector<ConnectionRow> tcp;  // IPv4 rows, then IPv6 rows
  std::vector<ConnectionRow> udp;
};
ConnectionTables read_connection_tables();  // Windows only (connection_table_win.cpp)

}  // namespace norvane

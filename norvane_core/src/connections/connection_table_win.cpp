#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <vector>

#include "common/debug_win.h"
#include "common/wine_win.h"
#include "connections/connection_table.h"

namespace norvane {
namespace {

// One table's bytes, or empty with a debug line. The table grows while sockets open: a few
// tries, each with room for what the system asked for the last time and some more.
std::optional<std::vector<ConnectionRow>> read_table(TableKind kind) {
  const bool tcp = kind == TableKind::Tcp4 || kind == TableKind::Tcp6;
  const ULONG family = kind == TableKind::Tcp4 || kind == TableKind::Udp4 ? AF_INET : AF_INET6;
  const char* call = tcp ? "GetExtendedTcpTable" : "GetExtendedUdpTable";
  std::vector<unsigned char> buffer(16 * 1024);
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 6 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    status =
        tcp ? GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0)
            : GetExtendedUdpTable(buffer.data(), &size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
    if (status == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size_t{size} + size_t{size} / 4 + 1024);
    }
  }
  if (status != NO_ERROR) {
    win::debug_fallback("connections", call, status);
    return std::nullopt;
  }
  std::optional<std::vector<ConnectionRow>> rows =
      read_connection_table(kind, buffer.data(), buffer.size());
  if (!rows) {
    win::debug_fallback("connections", "the table's count does not fit its bytes");
  }
  return rows;
}

}  // namespace

ConnectionTables read_connection_tables() {
  ConnectionTables tables;
  tables.zero_pid_is_a_process = !win::running_under_wine();
  for (const TableKind kind :
       {TableKind::Tcp4, TableKind::Tcp6, TableKind::Udp4, TableKind::Udp6}) {
    const bool tcp = kind == TableKind::Tcp4 || kind == TableKind::Tcp6;
    std::optional<std::vector<ConnectionRow>> rows = read_table(kind);
    if (!rows) {
      continue;  // a machine without IPv6 has no IPv6 tables, and that is no failure of IPv4's
    }
    (tcp ? tables.tcp_read : tables.udp_read) = true;
    std::vector<ConnectionRow>& into = tcp ? tables.tcp : tables.udp;
    into.insert(into.end(), rows->begin(), rows->end());
  }
  return tables;
}

}  // namespace norvane

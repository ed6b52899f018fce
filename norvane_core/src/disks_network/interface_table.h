#pragma once
// The interface table: network interfaces keyed by alias, with the byte counters of the latest
// read and of the read before, the unicast addresses and the MAC address. The raw rows that feed
// it are our own plain copies of what GetIfTable2 and GetAdaptersAddresses report, so that every
// rule of reading the table (which rows count, which are shared, how names decode, how addresses
// and MAC addresses attach) is portable and tested without Windows.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disks_network/network_info.h"

namespace norvane {

// MediaConnectStateDisconnected of the NET_IF_MEDIA_CONNECT_STATE enumeration.
constexpr uint32_t kMediaDisconnected = 2;
// Socket address families as the adapter list reports them.
constexpr uint16_t kFamilyInet = 2;
constexpr uint16_t kFamilyInet6 = 23;
// The Alias field of MIB_IF_ROW2 holds at most this many units before its terminator.
constexpr size_t kMaxAliasUnits = 257;

struct InterfaceGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
};

// One row of GetIfTable2.
struct InterfaceRow {
  InterfaceGuid guid;
  uint64_t transmitLinkSpeed = 0;
  uint64_t receiveLinkSpeed = 0;
  uint32_t mediaConnectState = 0;
  uint32_t physicalAddressLength = 0;
  std::u16string alias;  // the whole Alias field, terminator and padding included
  uint64_t inOctets = 0;
  uint64_t outOctets = 0;
};

// One unicast address of an adapter: its family code and, for the two IP families, its bytes
// (4 for IPv4, 16 for IPv6).
struct RawUnicastAddress {
  uint16_t family = 0;
  std::array<uint8_t, 16> bytes{};
  uint8_t onLinkPrefixLength = 0;
};

// One adapter of GetAdaptersAddresses.
struct AdapterRecord {
  std::u16string friendlyName;  // the units before the terminator
  std::vector<RawUnicastAddress> unicast;
  std::array<uint8_t, 8> physicalAddress{};
  uint32_t physicalAddressLength = 0;
};

struct InterfaceEntry {
  uint64_t received = 0;
  uint64_t previousReceived = 0;
  uint64_t sent = 0;
  uint64_t previousSent = 0;
  std::vector<AddressEntry> addresses;
  MacAddress mac{};
  bool seen = false;
};

// Keyed by the UTF-8 alias. Iteration order is the key order; callers may rely on no order.
using InterfaceTable = std::map<std::string, InterfaceEntry>;

// A row that survived selection, named and with its two counters.
struct NamedCounters {
  std::string name;
  uint64_t inOctets = 0;
  uint64_t outOctets = 0;
};

// Whether a row describes a live interface: a non-zero link speed in either direction, not
// disconnected, and with a physical address.
bool is_considered_row(const InterfaceRow& row);

// The alias as a name: the units before the first NUL, at most kMaxAliasUnits of them, decoded
// strictly; nothing when they hold an unpaired surrogate.
std::optional<std::string> alias_name(std::u16string_view alias);

// The rows to enter into the table, in table order: considered rows, less every group of two or
// more that share a key (Data2, Data3 and the Data4 bytes of the interface GUID; Data1 is left
// out because filter drivers and virtual switches stack extra rows on one adapter that differ
// only there), less rows whose alias does not decode.
std::vector<NamedCounters> select_rows(const std::vector<InterfaceRow>& rows);

// Enters the selected rows: a new name starts with previous equal to current, an existing one
// moves its current counts to previous. Every entry the rows name is marked seen, all others are
// unmarked; with prune, the unmarked ones are removed.
void enter_rows(InterfaceTable& table, const std::vector<NamedCounters>& rows, bool prune);

// The IPv4 and IPv6 addresses of one adapter, each distinct (address, prefix length) pair once,
// in the order first reported. Other families are ignored.
std::vector<AddressEntry> unique_addresses(const std::vector<RawUnicastAddress>& unicast);

// Each adapter whose friendly name decodes and names an entry replaces that entry's address
// list (an adapter without IP addresses empties it). Other entries keep their lists.
void attach_addresses(InterfaceTable& table, const std::vector<AdapterRecord>& adapters);

// Each adapter whose friendly name decodes and names an entry gives that entry the first six
// bytes of its physical address, whatever the length it reports.
void attach_mac_addresses(InterfaceTable& table, const std::vector<AdapterRecord>& adapters);

// Where the table's raw rows come from: the Win32 readers, or a test's own rows.
class InterfaceSource {
 public:
  virtual ~InterfaceSource() = default;
  // The rows of the interface table; nothing when it could not be read.
  virtual std::optional<std::vector<InterfaceRow>> interface_rows() = 0;
  // The adapter list; nothing when it could not be read. Called once for the addresses and once
  // more for the MAC addresses.
  virtual std::optional<std::vector<AdapterRecord>> adapters() = 0;
};

// One read of the table. When the rows cannot be read nothing changes at all and the adapters
// are not asked for.
void read_interface_table(InterfaceTable& table, InterfaceSource& source, bool prune);

// How one sized call of a query that fills a caller's buffer ended.
enum class BufferCallStatus { Success, BufferOverflow, Failure };

struct BufferCallAnswer {
  BufferCallStatus status = BufferCallStatus::Failure;
  uint32_t requiredSize = 0;  // meaningful with BufferOverflow only
};

// Calls `call(size)` first with initial_size and then, for as long as it reports an overflow,
// again with the size it asked for, at most max_calls calls in all (the list can grow between two
// calls, so one retry is not always enough, but it must not loop forever either). Gives the size
// of the successful call, or nothing.
template <typename Call>
std::optional<uint32_t> call_with_growing_buffer(uint32_t initial_size, int max_calls,
                                                 Call&& call) {
  uint32_t size = initial_size;
  for (int attempt = 0; attempt < max_calls; ++attempt) {
    const BufferCallAnswer answer = call(size);
    if (answer.status == BufferCallStatus::Success) {
      return size;
    }
    if (answer.status != BufferCallStatus::BufferOverflow) {
      return std::nullopt;
    }
    size = answer.requiredSize;
  }
  return std::nullopt;
}

}  // namespace norvane

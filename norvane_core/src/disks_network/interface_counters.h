#pragma once
// Cumulative counters of every network interface, for a monitor that computes rates from two
// readings. Unlike the interface table of getNetworkInfo, nothing is left out for lacking a link
// speed, a connection or traffic: an idle or disconnected interface is still an interface.
//
// Windows lists an adapter several times: once for its miniport and once more for every filter
// driver bound to it ("Ethernet-WFP Native MAC Layer LightWeight Filter-0000", "Ethernet-QoS
// Packet Scheduler-0000", ...), each filter row repeating the counters of the adapter below it
// and carrying its hardware and connector flags too. Filter rows are left out altogether: listed,
// every consumer would have to know to skip them, and one that did not would count the adapter's
// traffic several times. Every other row is listed with its kind (see InterfaceKind), so that a
// total of the machine's traffic takes the physical adapters only: loopback traffic never leaves
// the machine, and a tunnel's, a VPN adapter's or a virtual switch's host adapter's traffic
// crosses a physical adapter as well, where it is counted already.
//
// Of rows that share a name only the last is kept: Windows keeps aliases unique, but Wine keeps a
// row for every interface index it has ever seen and reads each row's figures by name, so an
// interface removed and created again would be listed twice with the same figures.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane {

// What a row of the interface table stands for.
enum class InterfaceKind {
  Physical,  // a hardware adapter's own row (a virtual machine's adapter counts as one too)
  Virtual,   // a software adapter: a virtual switch's host adapter, a VPN adapter, a WAN miniport
  Tunnel,    // an IP tunnel: Teredo, ISATAP, 6to4, IP-HTTPS
  Loopback,  // the loopback pseudo-interface
  Filter,    // a filter module's row over an adapter; never listed
};

// The kind's name in the monitor's sample.
const char* interface_kind_name(InterfaceKind kind);

struct InterfaceCounters {
  std::string name;    // the interface's alias, UTF-8 (under Wine, the Linux interface name)
  uint32_t index = 0;  // the system's interface index; a re-created interface gets a new one
  bool up = false;     // operational status "up"
  InterfaceKind kind = InterfaceKind::Physical;
  std::optional<uint64_t> linkSpeed;  // bits per second; absent when the system does not know
  uint64_t receivedBytes = 0;
  uint64_t sentBytes = 0;
  uint64_t receivedPackets = 0;  // unicast and non-unicast
  uint64_t sentPackets = 0;      // unicast and non-unicast
  uint64_t receiveErrors = 0;
  uint64_t sendErrors = 0;
  uint64_t receiveDrops = 0;  // received packets discarded without an error
  uint64_t sendDrops = 0;     // outgoing packets discarded without an error
};

// Per second over the interval between two readings of one interface; each figure absent on a
// zero (or negative, or non-finite) interval and when its counter went backwards.
struct InterfaceRates {
  std::optional<double> receivedBytesPerSecond;
  std::optional<double> sentBytesPerSecond;
  std::optional<double> receivedPacketsPerSecond;
  std::optional<double> sentPacketsPerSecond;
};

InterfaceRates interface_rates(const InterfaceCounters& previous, const InterfaceCounters& now,
                               double seconds);

// Whether two readings are of the same interface: same index and same name. The index alone is
// not enough (Windows may give a freed index to another interface), nor the name alone (an
// interface removed and created again under its name starts its counters afresh).
bool same_interface(const InterfaceCounters& a, const InterfaceCounters& b);

// The rates of each interface of `now`, in its order, against the reading of the same interface
// in `previous`; all absent for an interface that `previous` lacks (new, or re-created).
std::vector<InterfaceRates> match_interface_rates(const std::vector<InterfaceCounters>& previous,
                                                  const std::vector<InterfaceCounters>& now,
                                                  double seconds);

// One row of GetIfTable2, the fields the counters come from, copied unchanged.
struct InterfaceCounterRow {
  uint32_t index = 0;
  std::u16string alias;            // the whole Alias field, terminator and padding included
  bool hardwareInterface = false;  // InterfaceAndOperStatusFlags.HardwareInterface
  bool filterInterface = false;    // InterfaceAndOperStatusFlags.FilterInterface
  uint32_t type = 0;               // Type, the IANA interface type
  uint32_t operStatus = 0;         // IF_OPER_STATUS
  uint64_t transmitLinkSpeed = 0;
  uint64_t receiveLinkSpeed = 0;
  uint64_t inOctets = 0;
  uint64_t outOctets = 0;
  uint64_t inUcastPkts = 0;
  uint64_t inNUcastPkts = 0;
  uint64_t outUcastPkts = 0;
  uint64_t outNUcastPkts = 0;
  uint64_t inErrors = 0;
  uint64_t outErrors = 0;
  uint64_t inDiscards = 0;
  uint64_t outDiscards = 0;
};

// IfOperStatusUp of the IF_OPER_STATUS enumeration.
constexpr uint32_t kOperStatusUp = 1;
// IANA interface types (IF_TYPE_*).
constexpr uint32_t kIfTypeSoftwareLoopback = 24;
constexpr uint32_t kIfTypeTunnel = 131;

// The kind of a row: a filter module by its flag, whatever else it carries (filter rows repeat
// the hardware flag of the adapter below them); then loopback and tunnels by their type; then a
// physical adapter by the hardware flag; everything else is virtual.
InterfaceKind interface_kind(const InterfaceCounterRow& row);

// The counters of each row with its kind, in the system's order, less filter-module rows and less
// every row whose name a later row has too (see above; the later row is the newer interface). The
// name is the alias up to its first NUL, decoded with U+FFFD for a broken unit (a broken alias
// still names a real interface, and the index tells two such apart). The link speed is the larger
// of the two directions; 0 (unknown, as Wine always reports) and all ones (NDIS's "unknown") are
// absent. Counters that Windows adds from two parts (unicast and non-unicast packets) wrap at 2^64.
std::vector<InterfaceCounters> interface_counters_of(const std::vector<InterfaceCounterRow>& rows);

// The counters of this machine's interfaces through GetIfTable2 (64-bit counters); an empty list
// when the table cannot be read. Windows only.
std::vector<InterfaceCounters> read_interface_counters();

}  // namespace norvane

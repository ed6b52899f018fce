#include "disks_network/interface_counters.h"

#include <limits>

#include "common/text.h"
#include "disks_network/counter_rate.h"
#include "disks_network/interface_table.h"

namespace norvane {
namespace {

// NDIS reports a speed it does not know as all ones.
constexpr uint64_t kLinkSpeedUnknown = std::numeric_limits<uint64_t>::max();

std::optional<uint64_t> link_speed(uint64_t transmit, uint64_t receive) {
  const auto known = [](uint64_t speed) { return speed != 0 && speed != kLinkSpeedUnknown; };
  if (known(transmit) && known(receive)) {
    return transmit > receive ? transmit : receive;
  }
  if (known(transmit)) {
    return transmit;
  }
  if (known(receive)) {
    return receive;
  }
  return std::nullopt;
}

}  // namespace

const char* interface_kind_name(InterfaceKind kind) {
  switch (kind) {
    case InterfaceKind::Physical: return "physical";
    case InterfaceKind::Virtual: return "virtual";
    case InterfaceKind::Tunnel: return "tunnel";
    case InterfaceKind::Loopback: return "loopback";
    case InterfaceKind::Filter: return "filter";
  }
  return "virtual";
}

InterfaceKind interface_kind(const InterfaceCounterRow& row) {
  if (row.filterInterface) {
    return InterfaceKind::Filter;
  }
  if (row.type == kIfTypeSoftwareLoopback) {
    return InterfaceKind::Loopback;
  }
  if (row.type == kIfTypeTunnel) {
    return InterfaceKind::Tunnel;
  }
  return row.hardwareInterface ? InterfaceKind::Physical : InterfaceKind::Virtual;
}

InterfaceRates interface_rates(const InterfaceCounters& previous, const InterfaceCounters& now,
                               double seconds) {
  InterfaceRates rates;
  rates.receivedBytesPerSecond = counter_rate(previous.receivedBytes, now.receivedBytes, seconds);
  rates.sentBytesPerSecond = counter_rate(previous.sentBytes, now.sentBytes, seconds);
  rates.receivedPacketsPerSecond =
      counter_rate(previous.receivedPackets, now.receivedPackets, seconds);
  rates.sentPacketsPerSecond = counter_rate(previous.sentPackets, now.sentPackets, seconds);
  return rates;
}

bool same_interface(const InterfaceCounters& a, const InterfaceCounters& b) {
  return a.index == b.index && a.name == b.name;
}

std::vector<InterfaceRates> match_interface_rates(const std::vector<InterfaceCounters>& previous,
                                                  const std::vector<InterfaceCounters>& now,
                                                  double seconds) {
  std::vector<InterfaceRates> rates;
  rates.reserve(now.size());
  for (const InterfaceCounters& current : now) {
    InterfaceRates entry;
    // A machine has a handful of interfaces: a linear search is cheaper than building an index.
    for (const InterfaceCounters& earlier : previous) {
      if (same_interface(earlier, current)) {
        entry = interface_rates(earlier, current, seconds);
        break;
      }
    }
    rates.push_back(entry);
  }
  return rates;
}

std::vector<InterfaceCounters> interface_counters_of(const std::vector<InterfaceCounterRow>& rows) {
  std::vector<InterfaceCounters> list;
  list.reserve(rows.size());
  for (const InterfaceCounterRow& row : rows) {
    const InterfaceKind kind = interface_kind(row);
    if (kind == InterfaceKind::Filter) {
      continue;
    }
    InterfaceCounters counters;
    counters.name = utf16_to_utf8_replacing(
        until_first_nul(std::u16string_view(row.alias).substr(0, kMaxAliasUnits)));
    counters.index = row.index;
    counters.up = row.operStatus == kOperStatusUp;
    counters.kind = kind;
    counters.linkSpeed = link_speed(row.transmitLinkSpeed, row.receiveLinkSpeed);
    counters.receivedBytes = row.inOctets;
    counters.sentBytes = row.outOctets;
    counters.receivedPackets = row.inUcastPkts + row.inNUcastPkts;
    counters.sentPackets = row.outUcastPkts + row.outNUcastPkts;
    counters.receiveErrors = row.inErrors;
    counters.sendErrors = row.outErrors;
    counters.receiveDrops = row.inDiscards;
    counters.sendDrops = row.outDiscards;
    list.push_back(std::move(counters));
  }
  // Rows sharing a name: the last one stays, in its place. A handful of interfaces: quadratic is
  // cheaper than a map here.
  std::vector<InterfaceCounters> unique;
  unique.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < list.size() && !later; ++j) {
      later = list[j].name == list[i].name;
    }
    if (!later) {
      unique.push_back(std::move(list[i]));
    }
  }
  return unique;
}

}  // namespace norvane

#include "disks_network/interface_table.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace norvane {
namespace {

using GroupKey = std::array<uint16_t, 10>;

GroupKey group_key(const InterfaceGuid& guid) {
  GroupKey key{};
  key[0] = guid.data2;
  key[1] = guid.data3;
  for (size_t i = 0; i < guid.data4.size(); ++i) {
    key[2 + i] = guid.data4[i];
  }
  return key;
}

// Friendly names identify an entry, so a broken one must not match anything.
std::optional<std::string> friendly_name(const AdapterRecord& adapter) {
  return utf16_to_utf8_strict(until_first_nul(adapter.friendlyName));
}

}  // namespace

bool is_considered_row(const InterfaceRow& row) {
  return (row.transmitLinkSpeed != 0 || row.receiveLinkSpeed != 0) &&
         row.mediaConnectState != kMediaDisconnected && row.physicalAddressLength != 0;
}

std::optional<std::string> alias_name(std::u16string_view alias) {
  return utf16_to_utf8_strict(until_first_nul(alias.substr(0, kMaxAliasUnits)));
}

std::vector<NamedCounters> select_rows(const std::vector<InterfaceRow>& rows) {
  std::vector<const InterfaceRow*> considered;
  for (const InterfaceRow& row : rows) {
    if (is_considered_row(row)) {
      considered.push_back(&row);
    }
  }
  std::map<GroupKey, size_t> key_counts;
  for (const InterfaceRow* row : considered) {
    ++key_counts[group_key(row->guid)];
  }
  std::vector<NamedCounters> selected;
  for (const InterfaceRow* row : considered) {
    if (key_counts[group_key(row->guid)] > 1) {
      continue;
    }
    auto name = alias_name(row->alias);
    if (!name) {
      continue;
    }
    selected.push_back({std::move(*name), row->inOctets, row->outOctets});
  }
  return selected;
}

void enter_rows(InterfaceTable& table, const std::vector<NamedCounters>& rows, bool prune) {
  for (auto& [name, entry] : table) {
    entry.seen = false;
  }
  for (const NamedCounters& row : rows) {
    auto found = table.find(row.name);
    if (found == table.end()) {
      InterfaceEntry entry;
      entry.received = entry.previousReceived = row.inOctets;
      entry.sent = entry.previousSent = row.outOctets;
      entry.seen = true;
      table.emplace(row.name, std::move(entry));
    } else {
      InterfaceEntry& entry = found->second;
      entry.previousReceived = entry.received;
      entry.previousSent = entry.sent;
      entry.received = row.inOctets;
      entry.sent = row.outOctets;
      entry.seen = true;
    }
  }
  if (prune) {
    for (auto it = table.begin(); it != table.end();) {
      it = it->second.seen ? std::next(it) : table.erase(it);
    }
  }
}

std::vector<AddressEntry> unique_addresses(const std::vector<RawUnicastAddress>& unicast) {
  std::vector<AddressEntry> addresses;
  for (const RawUnicastAddress& raw : unicast) {
    AddressEntry entry;
    entry.prefixLength = raw.onLinkPrefixLength;
    if (raw.family == kFamilyInet) {
      entry.address.family = IpFamily::V4;
      std::memcpy(entry.address.bytes.data(), raw.bytes.data(), 4);
    } else if (raw.family == kFamilyInet6) {
      entry.address.family = IpFamily::V6;
      entry.address.bytes = raw.bytes;
    } else {
      continue;
    }
    if (std::find(addresses.begin(), addresses.end(), entry) == addresses.end()) {
      addresses.push_back(entry);
    }
  }
  return addresses;
}

namespace {

// Calls `apply(adapter, entry)` for every adapter whose friendly name decodes strictly and names
// an entry of the table; the two address passes differ only in what they take from the adapter.
template <typename Apply>
void for_each_named_adapter(InterfaceTable& table, const std::vector<AdapterRecord>& adapters,
                            Apply apply) {
  for (const AdapterRecord& adapter : adapters) {
    const auto name = friendly_name(adapter);
    if (!name) {
      continue;
    }
    auto found = table.find(*name);
    if (found != table.end()) {
      apply(adapter, found->second);
    }
  }
}

}  // namespace

void attach_addresses(InterfaceTable& table, const std::vector<AdapterRecord>& adapters) {
  for_each_named_adapter(table, adapters, [](const AdapterRecord& adapter, auto& entry) {
    entry.addresses = unique_addresses(adapter.unicast);
  });
}

void attach_mac_addresses(InterfaceTable& table, const std::vector<AdapterRecord>& adapters) {
  for_each_named_adapter(table, adapters, [](const AdapterRecord& adapter, auto& entry) {
    std::copy_n(adapter.physicalAddress.begin(), entry.mac.size(), entry.mac.begin());
  });
}

void read_interface_table(InterfaceTable& table, InterfaceSource& source, bool prune) {
  const auto rows = source.interface_rows();
  if (!rows) {
    return;
  }
  enter_rows(table, select_rows(*rows), prune);
  if (const auto adapters = source.adapters()) {
    attach_addresses(table, *adapters);
  }
  if (const auto adapters = source.adapters()) {
    attach_mac_addresses(table, *adapters);
  }
}

}  // namespace norvane

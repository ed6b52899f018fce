// The interface table read again and again from a scripted source: rows that come and go, share
// a GUID key or an alias, carry broken aliases, and adapter lists that fail or name entries that
// do not exist. After every read the table must be what the rules make of that read and of the
// table before it; after the last read the current-network choice must name a candidate entry.
// Input, repeated for up to eight reads: a byte of switches (1: rows readable, 2: first adapter
// list readable, 4: second adapter list readable, 8: prune), then the rows (a count up to 6; per
// row a key byte, a byte of speed, state and address-length bits, the alias, two 32-bit counters),
// then each readable adapter list (a count up to 4; per adapter the friendly name, up to 4
// addresses of a family byte, a prefix byte and 16 bytes, then 8 physical-address bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "disks_network/interface_table.h"
#include "disks_network/name_units.h"
#include "disks_network/network_compute.h"

using norvane::fuzz::FuzzInput;
using namespace norvane;

namespace {

struct Read {
  std::optional<std::vector<InterfaceRow>> rows;
  std::optional<std::vector<AdapterRecord>> adapters[2];
  bool prune = false;
};

class ScriptedSource final : public InterfaceSource {
 public:
  explicit ScriptedSource(const Read& read) : read_(read) {}
  int adapter_calls = 0;

  std::optional<std::vector<InterfaceRow>> interface_rows() override { return read_.rows; }
  std::optional<std::vector<AdapterRecord>> adapters() override {
    const int call = adapter_calls++;
    return call < 2 ? read_.adapters[call] : std::nullopt;
  }

 private:
  const Read& read_;
};

InterfaceRow scripted_row(FuzzInput& input) {
  InterfaceRow row;
  const uint8_t key = input.byte();
  row.guid.data1 = key;  // not part of the key: rows differing only here still share it
  row.guid.data2 = static_cast<uint16_t>((key >> 1) & 3);
  row.guid.data4[7] = static_cast<uint8_t>((key >> 3) & 3);
  const uint8_t bits = input.byte();
  row.transmitLinkSpeed = bits & 1;
  row.receiveLinkSpeed = (bits >> 1) & 1;
  row.mediaConnectState = (bits >> 2) & 3;
  row.physicalAddressLength = (bits >> 4) & 1 ? 6 : 0;
  row.alias = fuzz::name_units(input, 6);
  row.inOctets = input.u32();
  row.outOctets = input.u32();
  return row;
}

AdapterRecord scripted_adapter(FuzzInput& input) {
  AdapterRecord adapter;
  adapter.friendlyName = fuzz::name_units(input, 6);
  const size_t addresses = input.count(4);
  for (size_t i = 0; i < addresses; ++i) {
    RawUnicastAddress raw;
    const uint8_t family = input.byte();
    raw.family = family % 3 == 0 ? kFamilyInet : family % 3 == 1 ? kFamilyInet6 : family;
    raw.onLinkPrefixLength = input.byte();
    for (uint8_t& b : raw.bytes) {
      b = input.byte() & 3;  // few values, so that equal addresses are common
    }
    adapter.unicast.push_back(raw);
  }
  for (uint8_t& b : adapter.physicalAddress) {
    b = input.byte();
  }
  adapter.physicalAddressLength = 6;
  return adapter;
}

Read scripted_read(FuzzInput& input) {
  Read read;
  const uint8_t switches = input.byte();
  read.prune = (switches & 8) != 0;
  if ((switches & 1) != 0) {
    read.rows.emplace();
    const size_t n = input.count(6);
    for (size_t i = 0; i < n; ++i) {
      read.rows->push_back(scripted_row(input));
    }
  }
  for (int list = 0; list < 2; ++list) {
    if ((switches & (2 << list)) != 0) {
      read.adapters[list].emplace();
      const size_t n = input.count(4);
      for (size_t i = 0; i < n; ++i) {
        read.adapters[list]->push_back(scripted_adapter(input));
      }
    }
  }
  return read;
}

bool same_entry(const InterfaceEntry& a, const InterfaceEntry& b) {
  return a.received == b.received && a.previousReceived == b.previousReceived && a.sent == b.sent &&
         a.previousSent == b.previousSent && a.addresses == b.addresses && a.mac == b.mac;
}

bool same_table(const InterfaceTable& a, const InterfaceTable& b) {
  if (a.size() != b.size()) {
    return false;
  }
  return std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
    return x.first == y.first && same_entry(x.second, y.second);
  });
}

// The (address, prefix) pairs an adapter reports in the two IP families: an IPv4 address is its
// first four bytes, whatever the rest of the raw bytes hold.
std::vector<AddressEntry> ip_pairs(const AdapterRecord& adapter) {
  std::vector<AddressEntry> pairs;
  for (const RawUnicastAddress& raw : adapter.unicast) {
    AddressEntry entry;
    entry.prefixLength = raw.onLinkPrefixLength;
    if (raw.family == kFamilyInet) {
      std::copy_n(raw.bytes.begin(), 4, entry.address.bytes.begin());
    } else if (raw.family == kFamilyInet6) {
      entry.address.family = IpFamily::V6;
      entry.address.bytes = raw.bytes;
    } else {
      continue;
    }
    pairs.push_back(entry);
  }
  return pairs;
}

// The last adapter of the list whose friendly name decodes to name: the one whose figures stay.
const AdapterRecord* last_adapter_named(const std::optional<std::vector<AdapterRecord>>& list,
                                        const std::string& name) {
  const AdapterRecord* found = nullptr;
  if (list) {
    for (const AdapterRecord& adapter : *list) {
      const std::u16string_view units(adapter.friendlyName);
      if (utf16_to_utf8_strict(units.substr(0, units.find(u'\0'))) == name) {
        found = &adapter;
      }
    }
  }
  return found;
}

void check_read(const InterfaceTable& before, const InterfaceTable& after, const Read& read,
                int adapter_calls) {
  if (!read.rows) {
    FUZZ_CHECK(same_table(before, after));
    FUZZ_CHECK(adapter_calls == 0);
    return;
  }
  FUZZ_CHECK(adapter_calls == 2);

  // The rows that name an entry: live, alone with their GUID key, and with a decodable alias.
  const auto key_of = [](const InterfaceRow& r) {
    return std::make_pair(std::make_pair(r.guid.data2, r.guid.data3), r.guid.data4);
  };
  std::vector<const InterfaceRow*> live;
  for (const InterfaceRow& row : *read.rows) {
    if ((row.transmitLinkSpeed != 0 || row.receiveLinkSpeed != 0) && row.mediaConnectState != 2 &&
        row.physicalAddressLength != 0) {
      live.push_back(&row);
    }
  }
  std::map<std::string, std::vector<const InterfaceRow*>> named;
  for (const InterfaceRow* row : live) {
    const auto shared = std::count_if(live.begin(), live.end(), [&](const InterfaceRow* other) {
      return key_of(*other) == key_of(*row);
    });
    const std::optional<std::string> name = alias_name(row->alias);
    if (shared == 1 && name) {
      named[*name].push_back(row);
    }
  }

  for (const auto& [name, entry] : after) {
    FUZZ_CHECK(is_valid_utf8(name));
    FUZZ_CHECK(name.find('\0') == std::string::npos);
    FUZZ_CHECK(utf8_to_utf16(name).size() <= kMaxAliasUnits);
    const auto old = before.find(name);
    const auto rows = named.find(name);
    FUZZ_CHECK(entry.seen == (rows != named.end()));
    if (rows == named.end()) {
      // Not in this read: kept as it was unless pruned.
      FUZZ_CHECK(!read.prune && old != before.end());
      FUZZ_CHECK(entry.received == old->second.received && entry.sent == old->second.sent);
      FUZZ_CHECK(entry.previousReceived == old->second.previousReceived);
      FUZZ_CHECK(entry.previousSent == old->second.previousSent);
    } else {
      // The last row of the name is current; previous is the row before it in this read, else
      // the entry's current counts from before, else (a new entry) the row itself.
      const std::vector<const InterfaceRow*>& of_name = rows->second;
      const InterfaceRow& last = *of_name.back();
      FUZZ_CHECK(entry.received == last.inOctets && entry.sent == last.outOctets);
      uint64_t previous_in = last.inOctets;
      uint64_t previous_out = last.outOctets;
      if (of_name.size() > 1) {
        previous_in = of_name[of_name.size() - 2]->inOctets;
        previous_out = of_name[of_name.size() - 2]->outOctets;
      } else if (old != before.end()) {
        previous_in = old->second.received;
        previous_out = old->second.sent;
      }
      FUZZ_CHECK(entry.previousReceived == previous_in && entry.previousSent == previous_out);
    }

    if (const AdapterRecord* adapter = last_adapter_named(read.adapters[0], name)) {
      const std::vector<AddressEntry> pairs = ip_pairs(*adapter);
      for (size_t i = 0; i < entry.addresses.size(); ++i) {
        FUZZ_CHECK(std::find(pairs.begin(), pairs.end(), entry.addresses[i]) != pairs.end());
        FUZZ_CHECK(std::find(entry.addresses.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             entry.addresses.end(), entry.addresses[i]) == entry.addresses.end());
      }
      for (const AddressEntry& pair : pairs) {
        FUZZ_CHECK(std::find(entry.addresses.begin(), entry.addresses.end(), pair) !=
                   entry.addresses.end());
      }
    } else {
      FUZZ_CHECK(entry.addresses ==
                 (old == before.end() ? std::vector<AddressEntry>{} : old->second.addresses));
    }
    if (const AdapterRecord* adapter = last_adapter_named(read.adapters[1], name)) {
      FUZZ_CHECK(std::equal(entry.mac.begin(), entry.mac.end(), adapter->physicalAddress.begin()));
    } else {
      FUZZ_CHECK(entry.mac == (old == before.end() ? MacAddress{} : old->second.mac));
    }
  }
  // No name of this read is missing, and without prune no entry is lost.
  for (const auto& [name, rows] : named) {
    FUZZ_CHECK(after.count(name) == 1);
  }
  if (!read.prune) {
    for (const auto& [name, entry] : before) {
      FUZZ_CHECK(after.count(name) == 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  InterfaceTable table;
  for (int i = 0; i < 8 && !input.empty(); ++i) {
    const Read read = scripted_read(input);
    const InterfaceTable before = table;
    ScriptedSource source(read);
    read_interface_table(table, source, read.prune);
    check_read(before, table, read, source.adapter_calls);
  }

  FUZZ_CHECK(network_infos(table).size() == table.size());
  const NetworkInfo chosen = choose_current_network(table);
  const auto found = table.find(chosen.name);
  if (found == table.end()) {
    FUZZ_CHECK(chosen.name == "unknown" && chosen.ipInfo.empty());
  } else {
    FUZZ_CHECK(is_current_network_candidate(found->first, found->second) ||
               chosen.name == "unknown");
    if (is_current_network_candidate(found->first, found->second)) {
      FUZZ_CHECK(chosen.ipInfo == found->second.addresses && chosen.macAddr == found->second.mac);
    }
  }
  return 0;
}

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <cstring>
#include <cwchar>

#include "common/debug_win.h"
#include "disks_network/mib_if_table_win.h"
#include "disks_network/network_readers.h"

namespace norvane {
namespace {

InterfaceRow row_of(const MIB_IF_ROW2& mib) {
  InterfaceRow row;
  row.guid.data1 = mib.InterfaceGuid.Data1;
  row.guid.data2 = mib.InterfaceGuid.Data2;
  row.guid.data3 = mib.InterfaceGuid.Data3;
  std::memcpy(row.guid.data4.data(), mib.InterfaceGuid.Data4, row.guid.data4.size());
  row.transmitLinkSpeed = mib.TransmitLinkSpeed;
  row.receiveLinkSpeed = mib.ReceiveLinkSpeed;
  row.mediaConnectState = static_cast<uint32_t>(mib.MediaConnectState);
  row.physicalAddressLength = mib.PhysicalAddressLength;
  // The whole field; the terminator is looked for above the readers.
  row.alias.assign(reinterpret_cast<const char16_t*>(mib.Alias),
                   sizeof(mib.Alias) / sizeof(mib.Alias[0]));
  row.inOctets = mib.InOctets;
  row.outOctets = mib.OutOctets;
  return row;
}

std::u16string wide_text(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  return std::u16string(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

std::vector<RawUnicastAddress> unicast_of(const IP_ADAPTER_ADDRESSES& adapter) {
  std::vector<RawUnicastAddress> list;
  for (const IP_ADAPTER_UNICAST_ADDRESS* u = adapter.FirstUnicastAddress; u != nullptr;
       u = u->Next) {
    const SOCKADDR* sa = u->Address.lpSockaddr;
    if (sa == nullptr) {
      continue;
    }
    RawUnicastAddress raw;
    raw.family = sa->sa_family;
    raw.onLinkPrefixLength = u->OnLinkPrefixLength;
    const auto length = static_cast<size_t>(u->Address.iSockaddrLength);
    // Only read as much of the address as the system says it wrote.
    if (sa->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
      std::memcpy(raw.bytes.data(), &in->sin_addr, 4);
    } else if (sa->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
      std::memcpy(raw.bytes.data(), &in6->sin6_addr, 16);
    } else if (sa->sa_family == AF_INET || sa->sa_family == AF_INET6) {
      raw.family = 0;  // too short to hold its address: treated like an unknown family
    }
    list.push_back(raw);
  }
  return list;
}

}  // namespace

std::optional<std::vector<InterfaceRow>> SystemInterfaceSource::interface_rows() {
  win::MibIfTable table;
  const DWORD status = GetIfTable2(table.receive());
  if (status != NO_ERROR || table.get() == nullptr) {
    win::debug_fallback("network interfaces", "GetIfTable2", status);
    return std::nullopt;
  }
  std::vector<InterfaceRow> rows;
  rows.reserve(table.get()->NumEntries);
  for (ULONG i = 0; i < table.get()->NumEntries; ++i) {
    rows.push_back(row_of(table.get()->Table[i]));
  }
  return rows;
}

std::optional<std::vector<AdapterRecord>> SystemInterfaceSource::adapters() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // 64-bit elements: the list's structures need 8-byte alignment.
  std::vector<uint64_t> buffer;
  const auto size =
      call_with_growing_buffer(kAdapterBufferSize, kAdapterQueryCalls, [&](uint32_t bytes) {
        buffer.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        ULONG length = bytes;
        const ULONG status = GetAdaptersAddresses(
            AF_UNSPEC, kFlags, nullptr,
            buffer.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
            &length);
        if (status == ERROR_SUCCESS) {
          return BufferCallAnswer{BufferCallStatus::Success, 0};
        }
        if (status == ERROR_BUFFER_OVERFLOW) {
          return BufferCallAnswer{BufferCallStatus::BufferOverflow, length};
        }
        win::debug_fallback("network adapters", "GetAdaptersAddresses", status);
        return BufferCallAnswer{BufferCallStatus::Failure, 0};
      });
  if (!size) {
    return std::nullopt;
  }
  std::vector<AdapterRecord> list;
  // A successful call with no adapter at all leaves the buffer untouched (all zero).
  for (const IP_ADAPTER_ADDRESSES* a =
           buffer.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       a != nullptr && a->Length != 0; a = a->Next) {
    AdapterRecord record;
    record.friendlyName = wide_text(a->FriendlyName);
    record.unicast = unicast_of(*a);
    std::memcpy(record.physicalAddress.data(), a->PhysicalAddress, record.physicalAddress.size());
    record.physicalAddressLength = a->PhysicalAddressLength;
    list.push_back(std::move(record));
  }
  return list;
}

}  // namespace norvane

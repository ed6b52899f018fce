#pragma once
// The Win32 side of the interface table: GetIfTable2 rows and the GetAdaptersAddresses list,
// copied into our own plain types. Nothing here selects, names or decodes.
#include "disks_network/interface_table.h"

namespace norvane {

class SystemInterfaceSource final : public InterfaceSource {
 public:
  std::optional<std::vector<InterfaceRow>> interface_rows() override;
  // GetAdaptersAddresses(AF_UNSPEC, skip anycast, multicast and DNS servers) with a 15,360-byte
  // buffer, grown to the reported size on ERROR_BUFFER_OVERFLOW, at most three calls.
  std::optional<std::vector<AdapterRecord>> adapters() override;
};

// The first buffer size for GetAdaptersAddresses: big enough for a typical machine, so that one
// call usually does.
constexpr uint32_t kAdapterBufferSize = 15360;
constexpr int kAdapterQueryCalls = 3;

}  // namespace norvane

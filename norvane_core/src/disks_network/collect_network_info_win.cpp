#include "disks_network/interface_table.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_info.h"
#include "disks_network/network_readers.h"

namespace norvane {

std::vector<NetworkInfo> collect_network_info() {
  InterfaceTable table;
  SystemInterfaceSource source;
  read_interface_table(table, source, /*prune=*/false);
  return network_infos(table);
}

}  // namespace norvane

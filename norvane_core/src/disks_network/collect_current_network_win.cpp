#include "common/sleep.h"
#include "disks_network/interface_table.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_info.h"
#include "disks_network/network_readers.h"

namespace norvane {

NetworkInfo collect_current_network() {
  InterfaceTable table;
  SystemInterfaceSource source;
  read_interface_table(table, source, /*prune=*/false);
  sleep_at_least(kCurrentNetworkWindow);
  // Pruning drops interfaces that went away during the window; ones that appeared in it have
  // previous equal to current and so show no traffic.
  read_interface_table(table, source, /*prune=*/true);
  return choose_current_network(table);
}

}  // namespace norvane

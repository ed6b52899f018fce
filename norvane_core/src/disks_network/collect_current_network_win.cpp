#include "common/windowed.h"
#include "disks_network/interface_table.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_info.h"
#include "disks_network/network_readers.h"

namespace norvane {

namespace {

// The interface table after its first read.
class CurrentNetworkSecondReading final : public SecondReading<NetworkInfo> {
 public:
  CurrentNetworkSecondReading() { read_interface_table(table_, source_, /*prune=*/false); }

  NetworkInfo take() override {
    // Pruning drops interfaces that went away during the window; ones that appeared in it have
    // previous equal to current and so show no traffic.
    read_interface_table(table_, source_, /*prune=*/true);
    return choose_current_network(table_);
  }

 private:
  InterfaceTable table_;
  SystemInterfaceSource source_;
};

}  // namespace

FirstReading<NetworkInfo> read_current_network_first() {
  return {kCurrentNetworkWindow, std::make_unique<CurrentNetworkSecondReading>()};
}

NetworkInfo collect_current_network() {
  return across_window(read_current_network_first());
}

}  // namespace norvane

#include <chrono>
#include <thread>

#include "disks_network/interface_table.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_info.h"
#include "disks_network/network_readers.h"

namespace norvane {
namespace {

// The sampling window. The loop makes sure the full window has passed on the steady clock even
// where the system sleep wakes a tick early.
void sleep_sampling_window() {
  const auto window = std::chrono::seconds(0) + std::chrono::nanoseconds(100000000);
  const auto deadline = std::chrono::steady_clock::now() + window;
  std::this_thread::sleep_for(window);
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(deadline - now);
  }
}

}  // namespace

NetworkInfo collect_current_network() {
  InterfaceTable table;
  SystemInterfaceSource source;
  read_interface_table(table, source, /*prune=*/false);
  sleep_sampling_window();
  // Pruning drops interfaces that went away during the window; ones that appeared in it have
  // previous equal to current and so show no traffic.
  read_interface_table(table, source, /*prune=*/true);
  return choose_current_network(table);
}

}  // namespace norvane

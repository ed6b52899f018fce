#include "disks_network/disk_compute.h"
#include "disks_network/disk_info.h"
#include "disks_network/disk_readers.h"
#include "host_processor/process_table.h"

namespace norvane {

DiskInfo collect_disk_info() {
  ProcessTable table;
  const std::vector<ProcessEntry> processes = sample_processes_twice(table);
  return disk_info_from_samples(read_disk_list(), processes);
}

}  // namespace norvane

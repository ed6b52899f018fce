#include "disks_network/disk_compute.h"
#include "disks_network/disk_info.h"
#include "disks_network/disk_readers.h"
#include "host_processor/process_table.h"

namespace norvane {
namespace {

// Two samples of every process's I/O counters, one right after the other: the figures are the
// amounts moved in that short interval, not rates.
std::vector<ProcessEntry> sample_processes_twice() {
  // Only the counters: no process's name or start time is needed for the amounts.
  ProcessRefreshKind io_only;
  io_only.identity = false;
  io_only.io = true;
  ProcessTable table;
  table.refresh(ProcessSelection::every_process(), io_only);
  table.refresh(ProcessSelection::every_process(), io_only);
  return table.entries();
}

}  // namespace

DiskInfo collect_disk_info() {
  const std::vector<ProcessEntry> processes = sample_processes_twice();
  return disk_info_from_samples(read_disk_list(), processes);
}

}  // namespace norvane

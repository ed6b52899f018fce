#include "disks_network/disk_compute.h"
#include "disks_network/disk_info.h"
#include "disks_network/disk_readers.h"
#include "host_processor/process_table.h"

namespace norvane {
namespace {

struct TransferKib {
  float read = 0;
  float written = 0;
};

// Two samples of every process's I/O counters, one right after the other: the figures are the
// amounts moved in that short interval, not rates.
TransferKib sample_transfers() {
  ProcessRefreshKind io_only;
  io_only.io = true;
  ProcessTable table;
  table.refresh(ProcessSelection::every_process(), io_only);
  table.refresh(ProcessSelection::every_process(), io_only);
  std::vector<uint64_t> read;
  std::vector<uint64_t> written;
  for (const ProcessEntry& entry : table.entries()) {
    read.push_back(transfer_delta(entry.read_bytes, entry.previous_read_bytes));
    written.push_back(transfer_delta(entry.written_bytes, entry.previous_written_bytes));
  }
  return TransferKib{transfer_kib(read), transfer_kib(written)};
}

}  // namespace

DiskInfo collect_disk_info() {
  const TransferKib transfers = sample_transfers();
  return disk_info_from(read_disk_list(), transfers.read, transfers.written);
}

}  // namespace norvane

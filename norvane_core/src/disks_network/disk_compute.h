#pragma once
// Pure arithmetic and text rules behind the disk information.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disks_network/disk_info.h"
#include "host_processor/process_compute.h"

namespace norvane {

// One entry of the disk list as the volume readers produce it: raw units and bytes.
struct DiskEntry {
  std::u16string label;     // the label buffer as filled, possibly with NULs after the label
  std::u16string mount;     // one mount path, with its trailing backslash
  uint64_t totalBytes = 0;  // 0 when the free-space query failed
  uint64_t freeBytes = 0;   // all free bytes of the volume; 0 when the query failed
};

// GetDriveTypeW codes that matter here.
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveNoRootDir = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;

// Only local fixed and removable volumes are listed: no CD/DVD, network or RAM drives.
bool is_listed_drive_type(uint32_t type);

// A volume GUID path can give "no answer" (Wine always does) although the volume's mount path
// names the same volume and has a type; those two codes are worth asking again.
bool drive_type_needs_second_ask(uint32_t type);

// The mount paths in a GetVolumePathNamesForVolumeNameW buffer: NUL-terminated paths, ended by an
// empty one (or by the end of the buffer, should the terminator be missing).
std::vector<std::u16string> split_path_list(std::u16string_view units);

// The mount path as shown: decoded (broken units replaced) with every trailing backslash removed.
std::string mount_text(std::u16string_view mount);

// The label as shown: up to its first NUL, decoded with broken units replaced.
std::string label_text(std::u16string_view label);

// Whole GiB: the byte count shifted right by 30 bits.
uint64_t whole_gib(uint64_t bytes);

DiskItem disk_item_from_entry(const DiskEntry& entry);

// The KiB figure of a set of byte deltas: each delta converted to single precision and scaled by
// 1/1024, summed in single precision, then rounded half away from zero. Single precision on
// purpose: callers compare against figures computed this way, large sums included.
float transfer_kib(const std::vector<uint64_t>& deltas);

// The KiB read and written by all processes of a table sampled twice: each process's read and
// written deltas between its two samples, summed by transfer_kib.
struct TransferKib {
  float read = 0;
  float written = 0;
};
TransferKib transfer_figures(const std::vector<ProcessEntry>& processes);

// The record from the disk list and the two transfer figures: one item per entry in list order,
// sums over the 64-bit counts, and the overall usage.
DiskInfo disk_info_from(const std::vector<DiskEntry>& entries, float read_kib, float write_kib);

// The disk collector's two samples of every process's I/O counters, one right after the other:
// the figures are the amounts moved in that short interval, not rates (after one sample alone the
// amounts would be every process's lifetime totals). Only the counters are read: no process's
// name or start time is needed for the amounts. `Table` is the process table, or in the unit
// tests a scripted one, with its refresh(selection, kind) and entries().
template <typename Table>
std::vector<ProcessEntry> sample_processes_twice(Table& table) {
  ProcessRefreshKind io_only;
  io_only.identity = false;
  io_only.io = true;
  table.refresh(ProcessSelection::every_process(), io_only);
  table.refresh(ProcessSelection::every_process(), io_only);
  return table.entries();
}

// The record of the disk collector from what it read: the disk list and the process table after
// its two I/O samples. Kept apart from the collector so that which amount becomes which figure is
// decided in code the unit tests reach with a scripted table.
DiskInfo disk_info_from_samples(const std::vector<DiskEntry>& entries,
                                const std::vector<ProcessEntry>& sampled_twice);

}  // namespace norvane

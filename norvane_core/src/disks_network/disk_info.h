#pragma once
// The records of the disk collector. GiB counts stay 64-bit here and the percentages and transfer
// amounts stay single precision; the binding narrows and widens them when it copies the record
// into its JavaScript form.
#include <cstdint>
#include <string>
#include <vector>

namespace norvane {

// One mount path of a local fixed or removable volume.
struct DiskItem {
  std::string name;         // the volume label, UTF-8; empty when the volume has none
  std::string mount;        // the mount path without trailing backslashes ("C:" for C:\)
  uint64_t totalSpace = 0;  // whole GiB (bytes >> 30)
  uint64_t usedSpace = 0;   // totalSpace - freeSpace, in whole GiB
  uint64_t freeSpace = 0;   // whole GiB, quotas not applied
  float usage = 0;          // percent, a whole number; 0 for a volume under 1 GiB
};

struct DiskInfo {
  uint64_t totalSpace = 0;  // sums over disks, a volume counted once per mount path
  uint64_t totalUsedSpace = 0;
  uint64_t totalFreeSpace = 0;
  double totalUsage = 0;  // percent, not rounded; 0 when totalSpace is 0
  // KiB read and written by all processes between two process samples taken one right after the
  // other: amounts over that short interval, not rates per second.
  float readSpeed = 0;
  float writeSpeed = 0;
  std::vector<DiskItem> disks;
};

// Never fails: what cannot be read is left out or counts as 0.
DiskInfo collect_disk_info();

}  // namespace norvane

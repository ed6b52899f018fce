#pragma once
// The volume readers over Win32: the system's answers, unchanged, for the rules of disk_list.h.
#include <memory>
#include <vector>

#include "disks_network/disk_list.h"

namespace norvane {

// A volume source that asks the system (FindFirstVolumeW and the other volume calls).
std::unique_ptr<VolumeSource> system_volume_source();

// The disk list of this machine: build_disk_list over the system's volumes.
std::vector<DiskEntry> read_disk_list();

}  // namespace norvane

#include "disks_network/disk_list.h"

namespace norvane {

std::vector<std::u16string> mount_paths_of(VolumeSource& source, const std::u16string& volume) {
  uint32_t length = kFirstMountBufferLength;
  for (int call = 0; call < kMaxMountPathCalls; ++call) {
    const MountPathReply reply = source.mount_path_names(volume, length);
    switch (reply.status) {
      case MountPathReply::Status::Ok: return split_path_list(reply.units);
      case MountPathReply::Status::MoreData: length = reply.length; break;
      case MountPathReply::Status::Failed: return {};
    }
  }
  return {};
}

uint32_t volume_drive_type(VolumeSource& source, const std::u16string& volume,
                           const std::vector<std::u16string>& mounts) {
  const uint32_t type = source.drive_type(volume);
  if (drive_type_needs_second_ask(type) && !mounts.empty()) {
    return source.drive_type(mounts.front());
  }
  return type;
}

std::vector<DiskEntry> build_disk_list(VolumeSource& source) {
  std::vector<DiskEntry> entries;
  for (const std::u16string& volume : source.volume_paths()) {
    const std::vector<std::u16string> mounts = mount_paths_of(source, volume);
    if (mounts.empty()) {
      continue;
    }
    if (!is_listed_drive_type(volume_drive_type(source, volume, mounts))) {
      continue;
    }
    const std::optional<std::u16string> label = source.volume_label(volume);
    if (!label) {
      continue;
    }
    for (const std::u16string& mount : mounts) {
      DiskEntry entry;
      entry.label = *label;
      entry.mount = mount;
      // A failed space query keeps the entry, with zero figures.
      if (const std::optional<SpaceBytes> space = source.disk_space(mount)) {
        entry.totalBytes = space->total;
        entry.freeBytes = space->free;
      }
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace norvane

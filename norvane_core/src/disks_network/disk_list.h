#pragma once
// The disk list: which volumes are listed, at which mount paths, with which label and space. The
// rules live here, apart from Win32, so that they are unit-tested natively against a scripted
// volume source; disk_readers_win.cpp supplies the real one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disks_network/disk_compute.h"

namespace norvane {

// The answer of one GetVolumePathNamesForVolumeNameW call.
struct MountPathReply {
  enum class Status { Ok, MoreData, Failed };
  Status status = Status::Failed;
  uint32_t length = 0;   // MoreData: the buffer length the system asked for, in UTF-16 units
  std::u16string units;  // Ok: the buffer as filled
};

struct SpaceBytes {
  uint64_t total = 0;
  uint64_t free = 0;
};

// The volume calls the disk list needs. Implementations only call the system; they choose nothing.
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  // Volume GUID paths in enumeration order (each ends in a backslash); empty when the enumeration
  // could not start.
  virtual std::vector<std::u16string> volume_paths() = 0;
  // One path-names call with a buffer of buffer_length units.
  virtual MountPathReply mount_path_names(const std::u16string& volume, uint32_t buffer_length) = 0;
  // GetDriveTypeW on a root path.
  virtual uint32_t drive_type(const std::u16string& root) = 0;
  // The label buffer of GetVolumeInformationW; nothing when the call failed.
  virtual std::optional<std::u16string> volume_label(const std::u16string& volume) = 0;
  // GetDiskFreeSpaceExW: total and total free bytes; nothing when the call failed.
  virtual std::optional<SpaceBytes> disk_space(const std::u16string& mount) = 0;
};

constexpr uint32_t kFirstMountBufferLength = 260;
// The path list can grow between two calls; after this many calls the volume is given up.
constexpr int kMaxMountPathCalls = 10;

// The mount paths of one volume, growing the buffer to the reported length while the system
// answers "more data", at most kMaxMountPathCalls calls. Empty when the volume has none or the
// calls failed.
std::vector<std::u16string> mount_paths_of(VolumeSource& source, const std::u16string& volume);

// The drive type of a volume: its GUID path's, or when that gives no answer, its first mount
// path's.
uint32_t volume_drive_type(VolumeSource& source, const std::u16string& volume,
                           const std::vector<std::u16string>& mounts);

// Every listed mount path of every local fixed or removable volume, in enumeration order, one
// entry per mount path (a volume mounted twice gives two entries with the same space figures).
std::vector<DiskEntry> build_disk_list(VolumeSource& source);

}  // namespace norvane

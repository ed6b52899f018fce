// The disk list built from a scripted volume source, and the disk record computed from it. The
// source answers from the input: mount-path calls that fail, ask for more room (any length, again
// and again) or give a buffer of paths; drive types; labels that cannot be read; space figures of
// any size. Checked: at most ten mount-path calls per volume, each after the first with the length
// the previous answer asked for; a volume gives one entry per mount path exactly when it has mount
// paths, a listed drive type and a label; the record's figures agree with its items.
// Input: a volume count up to 5, then per volume a reply count up to 12 (each reply: a status
// byte, a 32-bit length, a buffer of up to 12 units), a drive-type byte for the GUID path and one
// for the first mount path, a label flag and label; then up to 8 space answers (a flag and two
// 64-bit figures), used in turn by the space calls.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "disks_network/disk_list.h"
#include "disks_network/name_units.h"

using norvane::fuzz::FuzzInput;
using namespace norvane;

namespace {

struct ScriptedVolume {
  std::u16string guid;
  std::vector<MountPathReply> replies;
  uint32_t guid_type = 0;
  uint32_t mount_type = 0;
  std::optional<std::u16string> label;
  // What the rule asked and was answered, for the checks.
  std::vector<uint32_t> lengths_asked;
  std::optional<std::u16string> last_units;  // the buffer of the last Ok answer
};

class ScriptedSource final : public VolumeSource {
 public:
  std::vector<ScriptedVolume> volumes;
  std::vector<std::optional<SpaceBytes>> spaces;
  std::vector<std::optional<SpaceBytes>> spaces_given;

  std::vector<std::u16string> volume_paths() override {
    std::vector<std::u16string> paths;
    for (const ScriptedVolume& v : volumes) {
      paths.push_back(v.guid);
    }
    return paths;
  }
  MountPathReply mount_path_names(const std::u16string& volume, uint32_t length) override {
    ScriptedVolume& v = find(volume);
    current_ = &v;
    const size_t call = v.lengths_asked.size();
    v.lengths_asked.push_back(length);
    if (v.replies.empty()) {
      return MountPathReply{};
    }
    const MountPathReply& reply = v.replies[std::min(call, v.replies.size() - 1)];
    if (reply.status == MountPathReply::Status::Ok) {
      v.last_units = reply.units;
    }
    return reply;
  }
  uint32_t drive_type(const std::u16string& root) override {
    for (const ScriptedVolume& v : volumes) {
      if (v.guid == root) {
        return v.guid_type;
      }
    }
    // A mount path: the type of the volume being listed, when its answer listed the path first
    // (several volumes may list equal paths here; the rule asks about the one it is listing).
    const ScriptedVolume* v = current_;
    if (v != nullptr && v->last_units && !split_path_list(*v->last_units).empty() &&
        split_path_list(*v->last_units).front() == root) {
      return v->mount_type;
    }
    return kDriveNoRootDir;
  }
  std::optional<std::u16string> volume_label(const std::u16string& volume) override {
    return find(volume).label;
  }
  std::optional<SpaceBytes> disk_space(const std::u16string&) override {
    const std::optional<SpaceBytes> space =
        spaces.empty() ? std::nullopt : spaces[spaces_given.size() % spaces.size()];
    spaces_given.push_back(space);
    return space;
  }

  ScriptedVolume& find(const std::u16string& guid) {
    for (ScriptedVolume& v : volumes) {
      if (v.guid == guid) {
        return v;
      }
    }
    fuzz::check_failed("the rule asked about a volume the source never listed", __FILE__, __LINE__);
  }

 private:
  const ScriptedVolume* current_ = nullptr;
};

MountPathReply scripted_reply(FuzzInput& input) {
  MountPathReply reply;
  reply.status = static_cast<MountPathReply::Status>(input.byte() % 3);
  reply.length = input.u32();
  reply.units = fuzz::name_units(input, 12);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  ScriptedSource source;
  const size_t volumes = input.count(5);
  for (size_t i = 0; i < volumes; ++i) {
    ScriptedVolume v;
    v.guid = u"\\\\?\\Volume{" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"}\\";
    const size_t replies = input.count(12);
    for (size_t r = 0; r < replies; ++r) {
      v.replies.push_back(scripted_reply(input));
    }
    v.guid_type = input.byte() % 7;
    v.mount_type = input.byte() % 7;
    if (input.flag()) {
      v.label = fuzz::name_units(input, 6);
    }
    source.volumes.push_back(std::move(v));
  }
  const size_t spaces = input.count(8);
  for (size_t i = 0; i < spaces; ++i) {
    const bool known = input.flag();
    const SpaceBytes space{input.u64(), input.u64()};
    source.spaces.push_back(known ? std::optional<SpaceBytes>(space) : std::nullopt);
  }

  const std::vector<DiskEntry> entries = build_disk_list(source);

  size_t at = 0;  // the next entry to match
  for (const ScriptedVolume& v : source.volumes) {
    // The calls: the first with the first length, each later one with the length the previous
    // answer asked for, no more than allowed, and none after an answer that was not "more data".
    FUZZ_CHECK(!v.lengths_asked.empty());
    FUZZ_CHECK(v.lengths_asked.size() <= static_cast<size_t>(kMaxMountPathCalls));
    FUZZ_CHECK(v.lengths_asked.front() == kFirstMountBufferLength);
    for (size_t call = 0; call + 1 < v.lengths_asked.size(); ++call) {
      FUZZ_CHECK(!v.replies.empty());
      const MountPathReply& reply = v.replies[std::min(call, v.replies.size() - 1)];
      FUZZ_CHECK(reply.status == MountPathReply::Status::MoreData);
      FUZZ_CHECK(v.lengths_asked[call + 1] == reply.length);
    }
    const std::vector<std::u16string> mounts =
        v.last_units ? split_path_list(*v.last_units) : std::vector<std::u16string>{};
    const uint32_t type =
        (v.guid_type == kDriveUnknown || v.guid_type == kDriveNoRootDir) && !mounts.empty()
            ? v.mount_type
            : v.guid_type;
    const bool listed =
        !mounts.empty() && (type == kDriveRemovable || type == kDriveFixed) && v.label.has_value();
    if (!listed) {
      continue;
    }
    for (const std::u16string& mount : mounts) {
      FUZZ_CHECK(at < entries.size());
      const DiskEntry& entry = entries[at];
      FUZZ_CHECK(entry.mount == mount && entry.label == *v.label);
      const std::optional<SpaceBytes>& space = source.spaces_given[at];
      FUZZ_CHECK(entry.totalBytes == (space ? space->total : 0));
      FUZZ_CHECK(entry.freeBytes == (space ? space->free : 0));
      ++at;
    }
  }
  FUZZ_CHECK(at == entries.size());
  FUZZ_CHECK(source.spaces_given.size() == entries.size());

  const float read_kib = static_cast<float>(input.u32());
  const float write_kib = static_cast<float>(input.u32());
  const DiskInfo info = disk_info_from(entries, read_kib, write_kib);
  FUZZ_CHECK(info.disks.size() == entries.size());
  uint64_t total = 0, used = 0, free = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DiskItem& item = info.disks[i];
    FUZZ_CHECK(item.totalSpace == entries[i].totalBytes >> 30);
    FUZZ_CHECK(item.freeSpace == entries[i].freeBytes >> 30);
    FUZZ_CHECK(item.usedSpace ==
               (item.freeSpace < item.totalSpace ? item.totalSpace - item.freeSpace : 0));
    FUZZ_CHECK(item.usage >= 0.0f && item.usage <= 100.0f && std::round(item.usage) == item.usage);
    FUZZ_CHECK(item.mount.empty() || item.mount.back() != '\\');
    total += item.totalSpace;
    used += item.usedSpace;
    free += item.freeSpace;
  }
  FUZZ_CHECK(info.totalSpace == total && info.totalUsedSpace == used &&
             info.totalFreeSpace == free);
  FUZZ_CHECK(info.totalUsage >= 0.0 && info.totalUsage <= 100.0);
  FUZZ_CHECK(total != 0 || info.totalUsage == 0.0);
  FUZZ_CHECK(info.readSpeed == read_kib && info.writeSpeed == write_kib);
  return 0;
}

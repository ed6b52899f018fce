#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <map>

#include "common/nt_system_information_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "disks_network/disk_compute.h"
#include "disks_network/disk_list.h"
#include "disks_network/disk_readers.h"
#include "monitor/monitor_readers.h"

namespace norvane::monitor {
namespace {

// --- Processor times ---

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION on 64-bit Windows: five 100 ns counts and the
// interrupt count, 48 bytes with padding. The Windows SDK hides DPC and interrupt time among
// reserved fields, so the layout is written out here.
struct ProcessorPerformance {
  LARGE_INTEGER IdleTime;
  LARGE_INTEGER KernelTime;
  LARGE_INTEGER UserTime;
  LARGE_INTEGER DpcTime;
  LARGE_INTEGER InterruptTime;
  ULONG InterruptCount;
};
static_assert(sizeof(ProcessorPerformance) == 48, "SystemProcessorPerformanceInformation layout");

uint64_t count_of(const LARGE_INTEGER& value) {
  return value.QuadPart < 0 ? 0 : static_cast<uint64_t>(value.QuadPart);
}

// One group's processors. Without the Ex form (or with one group only) the plain query answers
// for the calling thread's group, which is the only one.
std::optional<std::vector<ProcessorPerformance>> read_group(WORD group, DWORD count, bool single) {
  const win::NtSystemInformation& nt = win::nt_system_information();
  std::vector<ProcessorPerformance> entries(std::max<DWORD>(count, 1));
  const auto length = static_cast<ULONG>(entries.size() * sizeof(ProcessorPerformance));
  ULONG returned = 0;
  win::NtStatus status = -1;
  if (single && nt.query != nullptr) {
    status =
        nt.query(win::kSystemProcessorPerformanceInformation, entries.data(), length, &returned);
  } else if (nt.query_ex != nullptr) {
    USHORT group_number = group;
    status = nt.query_ex(win::kSystemProcessorPerformanceInformation, &group_number,
                         sizeof(group_number), entries.data(), length, &returned);
  }
  if (status < 0) {
    return std::nullopt;
  }
  entries.resize(std::min<size_t>(entries.size(), returned / sizeof(ProcessorPerformance)));
  return entries;
}

// --- Volumes ---

// The system's volume source, with the label call widened to keep the file system's name and the
// space call left out: the disk list's rules choose the volumes and mount paths, and the space is
// read afresh for every reading instead. build_disk_list asks a volume's label, then each of its
// mount paths' space, so the file system seen last belongs to the mount path being asked.
class NamingVolumeSource final : public VolumeSource {
 public:
  NamingVolumeSource() : system_(system_volume_source()) {}

  std::vector<std::u16string> volume_paths() override { return system_->volume_paths(); }
  MountPathReply mount_path_names(const std::u16string& volume, uint32_t length) override {
    return system_->mount_path_names(volume, length);
  }
  uint32_t drive_type(const std::u16string& root) override { return system_->drive_type(root); }

  std::optional<std::u16string> volume_label(const std::u16string& volume) override {
    constexpr DWORD kLabelLength = MAX_PATH + 1;
    constexpr DWORD kFileSystemLength = MAX_PATH + 1;
    wchar_t label[kLabelLength] = {};
    wchar_t file_system[kFileSystemLength] = {};
    DWORD flags = 0;
    last_file_system_.clear();
    if (!GetVolumeInformationW(reinterpret_cast<const wchar_t*>(volume.c_str()), label,
                               kLabelLength, nullptr, nullptr, &flags, file_system,
                               kFileSystemLength)) {
      return std::nullopt;
    }
    last_file_system_ = utf16_to_utf8_replacing(
        until_first_nul({reinterpret_cast<const char16_t*>(file_system), kFileSystemLength}));
    return std::u16string(reinterpret_cast<const char16_t*>(label), kLabelLength);
  }

  std::optional<SpaceBytes> disk_space(const std::u16string& mount) override {
    file_systems_[mount] = last_file_system_;
    return std::nullopt;
  }

  std::string file_system_of(const std::u16string& mount) const {
    const auto found = file_systems_.find(mount);
    return found == file_systems_.end() ? std::string() : found->second;
  }

 private:
  std::unique_ptr<VolumeSource> system_;
  std::string last_file_system_;
  std::map<std::u16string, std::string> file_systems_;
};

}  // namespace

std::optional<std::vector<ProcessorTimes>> read_processor_times() {
  const WORD groups = GetActiveProcessorGroupCount();
  if (groups == 0) {
    return std::nullopt;
  }
  std::vector<ProcessorTimes> processors;
  for (WORD group = 0; group < groups; ++group) {
    const DWORD count = GetActiveProcessorCount(group);
    const auto entries = read_group(group, count, groups == 1);
    if (!entries) {
      return std::nullopt;
    }
    for (size_t i = 0; i < entries->size(); ++i) {
      const ProcessorPerformance& e = (*entries)[i];
      ProcessorTimes p;
      p.group = group;
      p.number = static_cast<uint32_t>(i);
      p.times.idle = count_of(e.IdleTime);
      p.times.kernel = count_of(e.KernelTime);
      p.times.user = count_of(e.UserTime);
      p.times.dpc = count_of(e.DpcTime);
      p.times.interrupt = count_of(e.InterruptTime);
      processors.push_back(p);
    }
  }
  return processors;
}

std::vector<VolumeName> read_volume_names() {
  NamingVolumeSource source;
  std::vector<VolumeName> names;
  for (const DiskEntry& entry : build_disk_list(source)) {
    VolumeName name;
    name.mount = entry.mount;
    name.label = label_text(entry.label);
    name.file_system = source.file_system_of(entry.mount);
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<SpaceFigures> read_volume_space(const std::u16string& mount) {
  // A removable drive without a medium must not make the system ask for one.
  const win::CriticalErrorDialogsOff quiet;
  // In the order of the call's parameters, which FreeSpaceOutputs names.
  ULARGE_INTEGER outputs[3]{};
  if (!GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t*>(mount.c_str()), &outputs[0],
                           &outputs[1], &outputs[2])) {
    return std::nullopt;
  }
  return space_figures(
      FreeSpaceOutputs{outputs[0].QuadPart, outputs[1].QuadPart, outputs[2].QuadPart});
}

}  // namespace norvane::monitor

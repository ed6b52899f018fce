#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

#include "common/debug_line.h"
#include "common/debug_win.h"
#include "common/nt_system_information_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "disks_network/disk_compute.h"
#include "disks_network/disk_list.h"
#include "disks_network/disk_readers.h"
#include "monitor/monitor_readers.h"
#include "monitor/processor_answers.h"

namespace norvane::monitor {
namespace {

// --- Processor times ---

// The system's answers through ntdll. With one group the plain query answers for the calling
// thread's group, which is the only one (and the Ex form is missing before Windows 7); with more,
// the Ex form takes the group's number as its input.
class NtProcessorAnswers final : public ProcessorAnswerSource {
 public:
  uint32_t group_count() override {
    groups_ = GetActiveProcessorGroupCount();
    return groups_;
  }
  uint32_t processor_count(uint32_t group) override {
    return GetActiveProcessorCount(static_cast<WORD>(group));
  }
  QueryAnswer query(ProcessorQuery query, uint32_t group, uint32_t entries) override {
    const win::NtSystemInformation& nt = win::nt_system_information();
    const bool performance = query == ProcessorQuery::performance;
    const ULONG information_class = performance ? win::kSystemProcessorPerformanceInformation
                                                : win::kSystemProcessorIdleInformation;
    QueryAnswer answer;
    answer.bytes.resize(std::max<uint32_t>(entries, 1) *
                        (performance ? kProcessorPerformanceBytes : kProcessorIdleBytes));
    const auto length = static_cast<ULONG>(answer.bytes.size());
    ULONG returned = 0;
    answer.status = win::kStatusNotImplemented;
    if (single_group() && nt.query != nullptr) {
      answer.status = nt.query(information_class, answer.bytes.data(), length, &returned);
    } else if (!single_group() && nt.query_ex != nullptr) {
      USHORT group_number = static_cast<USHORT>(group);
      answer.status = nt.query_ex(information_class, &group_number, sizeof(group_number),
                                  answer.bytes.data(), length, &returned);
    }
    answer.bytes.resize(std::min<size_t>(answer.bytes.size(), returned));
    return answer;
  }

  // The call's name for a debug line.
  std::string call(const char* information_class) const {
    return std::string(single_group() ? "NtQuerySystemInformation("
                                      : "NtQuerySystemInformationEx(") +
           information_class + ")";
  }

 private:
  bool single_group() const { return groups_ <= 1; }
  uint32_t groups_ = 0;
};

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

std::optional<ProcessorReading> read_processor_times(bool ask_idle_states) {
  NtProcessorAnswers source;
  std::optional<int32_t> failed;
  const std::optional<ProcessorAnswers> answers =
      ask_processor_answers(source, ask_idle_states, &failed);
  if (!answers) {
    win::debug_fallback(
        "processor times",
        failed ? call_failure_text(source.call("SystemProcessorPerformanceInformation"),
                                   static_cast<uint32_t>(*failed))
               : std::string("GetActiveProcessorGroupCount gave no group"));
    return std::nullopt;
  }
  ProcessorReading reading;
  reading.processors = processor_times_of(answers->groups);
  if (answers->idle_refused) {
    reading.idle_states_refused = true;
    win::debug_fallback("processor idle time",
                        call_failure_text(source.call("SystemProcessorIdleInformation"),
                                          static_cast<uint32_t>(*answers->idle_refused)) +
                            "; the idle time of SystemProcessorPerformanceInformation is used");
  }
  return reading;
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

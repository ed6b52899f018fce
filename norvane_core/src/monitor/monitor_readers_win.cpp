#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string_view>

#include "common/text.h"
#include "common/win_resources.h"
#include "common/wine_win.h"
#include "disks_network/disk_compute.h"
#include "disks_network/disk_list.h"
#include "disks_network/disk_readers.h"
#include "monitor/monitor_readers.h"
#include "monitor/nt_system_information_win.h"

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
  const NtSystemInformation& nt = nt_system_information();
  std::vector<ProcessorPerformance> entries(std::max<DWORD>(count, 1));
  const auto length = static_cast<ULONG>(entries.size() * sizeof(ProcessorPerformance));
  ULONG returned = 0;
  NtStatus status = -1;
  if (single && nt.query != nullptr) {
    status = nt.query(kSystemProcessorPerformanceInformation, entries.data(), length, &returned);
  } else if (nt.query_ex != nullptr) {
    USHORT group_number = group;
    status = nt.query_ex(kSystemProcessorPerformanceInformation, &group_number,
                         sizeof(group_number), entries.data(), length, &returned);
  }
  if (status < 0) {
    return std::nullopt;
  }
  entries.resize(std::min<size_t>(entries.size(), returned / sizeof(ProcessorPerformance)));
  return entries;
}

// --- Process list ---

// One entry of the SystemProcessInformation list on 64-bit Windows, up to the thread array that
// follows it. Written out because the Windows SDK's winternl.h hides most fields among reserved
// bytes; the offsets are checked below.
struct ProcessListEntry {
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  LARGE_INTEGER WorkingSetPrivateSize;
  ULONG HardFaultCount;
  ULONG NumberOfThreadsHighWatermark;
  ULONGLONG CycleTime;
  LARGE_INTEGER CreateTime;
  LARGE_INTEGER UserTime;
  LARGE_INTEGER KernelTime;
  USHORT ImageNameLength;  // UNICODE_STRING: bytes, without a terminator
  USHORT ImageNameMaximumLength;
  const WCHAR* ImageNameBuffer;
  LONG BasePriority;
  HANDLE UniqueProcessId;
  HANDLE InheritedFromUniqueProcessId;
  ULONG HandleCount;
  ULONG SessionId;
  ULONG_PTR UniqueProcessKey;
  SIZE_T PeakVirtualSize;
  SIZE_T VirtualSize;
  ULONG PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
  SIZE_T PrivatePageCount;
  LARGE_INTEGER ReadOperationCount;
  LARGE_INTEGER WriteOperationCount;
  LARGE_INTEGER OtherOperationCount;
  LARGE_INTEGER ReadTransferCount;
  LARGE_INTEGER WriteTransferCount;
  LARGE_INTEGER OtherTransferCount;
};
static_assert(offsetof(ProcessListEntry, CreateTime) == 0x20, "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, ImageNameBuffer) == 0x40,
              "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, UniqueProcessId) == 0x50,
              "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, HandleCount) == 0x60, "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, WorkingSetSize) == 0x90,
              "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, PagefileUsage) == 0xB8, "SystemProcessInformation layout");
static_assert(offsetof(ProcessListEntry, ReadTransferCount) == 0xE8,
              "SystemProcessInformation layout");
static_assert(sizeof(ProcessListEntry) == 0x100, "SystemProcessInformation layout");

uint32_t pid_of(HANDLE id) {
  return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(id));
}

// The image name's units, when they lie inside the answer (they follow the entries there); a name
// pointing elsewhere is not read.
std::u16string_view name_units(const std::vector<unsigned char>& buffer,
                               const ProcessListEntry& entry) {
  const auto* begin = reinterpret_cast<const unsigned char*>(entry.ImageNameBuffer);
  const size_t bytes = entry.ImageNameLength & ~size_t{1};
  const unsigned char* first = buffer.data();
  const unsigned char* last = buffer.data() + buffer.size();
  if (begin == nullptr || bytes == 0 || begin < first || begin > last ||
      static_cast<size_t>(last - begin) < bytes) {
    return {};
  }
  return {reinterpret_cast<const char16_t*>(begin), bytes / sizeof(char16_t)};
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

ProcessList read_process_list() {
  ProcessList list;
  const NtSystemInformation& nt = nt_system_information();
  if (nt.query == nullptr) {
    return list;
  }
  // Wine lists the transfer counts but leaves them 0 for every process: no figure, not a zero.
  list.io_given = !win::running_under_wine();
  // The list grows while processes start; a few tries with the size the system asked for.
  std::vector<unsigned char> buffer(256 * 1024);
  NtStatus status = kStatusInfoLengthMismatch;
  for (int attempt = 0; attempt < 6 && status == kStatusInfoLengthMismatch; ++attempt) {
    ULONG needed = 0;
    status = nt.query(kSystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                      &needed);
    if (status == kStatusInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, size_t{needed} + 64 * 1024));
    }
  }
  if (status < 0) {
    return list;
  }
  list.read = true;
  size_t offset = 0;
  for (;;) {
    if (offset + sizeof(ProcessListEntry) > buffer.size()) {
      break;  // a malformed list must not take the reading past the buffer
    }
    ProcessListEntry entry;
    std::memcpy(&entry, buffer.data() + offset, sizeof(entry));
    ProcessCounters p;
    p.pid = pid_of(entry.UniqueProcessId);
    p.parent_pid = pid_of(entry.InheritedFromUniqueProcessId);
    p.name = utf16_to_utf8_replacing(name_units(buffer, entry));
    p.create_time = entry.CreateTime.QuadPart;
    p.user_time = count_of(entry.UserTime);
    p.kernel_time = count_of(entry.KernelTime);
    p.working_set = entry.WorkingSetSize;
    p.private_bytes = entry.PagefileUsage;
    p.handles = entry.HandleCount;
    p.threads = entry.NumberOfThreads;
    p.read_transfer = count_of(entry.ReadTransferCount);
    p.write_transfer = count_of(entry.WriteTransferCount);
    list.processes.push_back(std::move(p));
    if (entry.NextEntryOffset == 0) {
      break;
    }
    offset += entry.NextEntryOffset;
  }
  return list;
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

int64_t read_monotonic_ns() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart <= 0) {
    return 0;
  }
  // Split so that the product cannot overflow for any uptime.
  const int64_t whole = count.QuadPart / frequency.QuadPart;
  const int64_t part = count.QuadPart % frequency.QuadPart;
  return whole * 1'000'000'000 + part * 1'000'000'000 / frequency.QuadPart;
}

}  // namespace norvane::monitor

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/debug_win.h"
#include "common/win_resources.h"
#include "disks_network/disk_readers.h"

namespace norvane {
namespace {

const wchar_t* wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::u16string units_of(const wchar_t* data, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(data), length);
}

struct FindVolumeTraits {
  static HANDLE empty() { return INVALID_HANDLE_VALUE; }
  static bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void release(HANDLE h) { FindVolumeClose(h); }
};
using FindVolumeHandle = win::Unique<HANDLE, FindVolumeTraits>;

// Volume GUID paths are "\\?\Volume{GUID}\": 49 units; MAX_PATH + 1 leaves room to spare.
constexpr DWORD kVolumePathLength = MAX_PATH + 1;
constexpr DWORD kLabelLength = MAX_PATH + 1;
constexpr DWORD kFileSystemNameLength = 32;

class SystemVolumeSource final : public VolumeSource {
 public:
  std::vector<std::u16string> volume_paths() override {
    std::vector<std::u16string> paths;
    wchar_t buffer[kVolumePathLength] = {};
    const FindVolumeHandle find(FindFirstVolumeW(buffer, kVolumePathLength));
    if (!find) {
      win::debug_fallback("volume list", "FindFirstVolumeW", GetLastError());
      return paths;
    }
    do {
      paths.push_back(units_of(buffer, wcsnlen(buffer, kVolumePathLength)));
    } while (FindNextVolumeW(find.get(), buffer, kVolumePathLength));
    return paths;
  }

  MountPathReply mount_path_names(const std::u16string& volume, uint32_t buffer_length) override {
    std::vector<wchar_t> buffer(buffer_length, L'\0');
    DWORD returned = 0;
    MountPathReply reply;
    if (GetVolumePathNamesForVolumeNameW(wide(volume), buffer_length ? buffer.data() : nullptr,
                                         buffer_length, &returned)) {
      reply.status = MountPathReply::Status::Ok;
      reply.units = units_of(buffer.data(), buffer.size());
    } else if (GetLastError() == ERROR_MORE_DATA) {
      reply.status = MountPathReply::Status::MoreData;
      reply.length = returned;
    }
    return reply;
  }

  uint32_t drive_type(const std::u16string& root) override { return GetDriveTypeW(wide(root)); }

  std::optional<std::u16string> volume_label(const std::u16string& volume) override {
    wchar_t label[kLabelLength] = {};
    wchar_t file_system[kFileSystemNameLength] = {};
    DWORD flags = 0;
    if (!GetVolumeInformationW(wide(volume), label, kLabelLength, nullptr, nullptr, &flags,
                               file_system, kFileSystemNameLength)) {
      return std::nullopt;
    }
    return units_of(label, kLabelLength);
  }

  std::optional<SpaceBytes> disk_space(const std::u16string& mount) override {
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExW(wide(mount), nullptr, &total, &free)) {
      win::debug_fallback("volume size", "GetDiskFreeSpaceExW", GetLastError());
      return std::nullopt;
    }
    return SpaceBytes{total.QuadPart, free.QuadPart};
  }

 private:
  // A removable drive without a medium would otherwise make the system ask the user to insert
  // one while the volumes are read.
  win::CriticalErrorDialogsOff quiet_;
};

}  // namespace

std::unique_ptr<VolumeSource> system_volume_source() {
  return std::make_unique<SystemVolumeSource>();
}

std::vector<DiskEntry> read_disk_list() {
  const std::unique_ptr<VolumeSource> source = system_volume_source();
  return build_disk_list(*source);
}

}  // namespace norvane

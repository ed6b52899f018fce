#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "common/win_resources.h"
#include "disks_network/disk_counters.h"

namespace norvane {
namespace {

// QueryDosDeviceW does not say how much room its list needs: the buffer doubles until it fits,
// up to a bound no real machine's list comes near.
constexpr DWORD kFirstDeviceListUnits = 16384;
constexpr DWORD kMaxDeviceListUnits = 1u << 22;

// Every DOS device name of this session (QueryDosDeviceW with no name), as UTF-8.
std::vector<std::string> dos_device_names() {
  std::vector<wchar_t> buffer;
  for (DWORD units = kFirstDeviceListUnits; units <= kMaxDeviceListUnits; units *= 2) {
    buffer.assign(units, L'\0');
    const DWORD written = QueryDosDeviceW(nullptr, buffer.data(), units);
    if (written != 0) {
      buffer.resize(written);
      break;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return {};
    }
    buffer.clear();
  }
  std::vector<std::string> names;
  // A list of NUL-terminated names ended by an empty one.
  const std::u16string_view list(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size());
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find(u'\0', start);
    const size_t stop = end == std::u16string_view::npos ? list.size() : end;
    if (stop == start) {
      break;
    }
    names.push_back(utf16_to_utf8_replacing(list.substr(start, stop - start)));
    start = stop + 1;
  }
  return names;
}

std::optional<DiskPerformanceRow> disk_performance(uint32_t number) {
  const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
  // No access rights: the performance request needs none, so no administrator is needed either.
  const win::UniqueHandle disk(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
  if (!disk) {
    return std::nullopt;
  }
  DISK_PERFORMANCE answer{};
  DWORD returned = 0;
  // Fails where the counters are not kept (Wine: ERROR_NOT_SUPPORTED).
  if (!DeviceIoControl(disk.get(), IOCTL_DISK_PERFORMANCE, nullptr, 0, &answer, sizeof(answer),
                       &returned, nullptr) ||
      returned < offsetof(DISK_PERFORMANCE, QueryTime) + sizeof(answer.QueryTime)) {
    return std::nullopt;
  }
  DiskPerformanceRow row;
  row.number = number;
  row.bytesRead = answer.BytesRead.QuadPart;
  row.bytesWritten = answer.BytesWritten.QuadPart;
  row.readTime = answer.ReadTime.QuadPart;
  row.writeTime = answer.WriteTime.QuadPart;
  row.idleTime = answer.IdleTime.QuadPart;
  row.readCount = answer.ReadCount;
  row.writeCount = answer.WriteCount;
  row.queryTime = answer.QueryTime.QuadPart;
  return row;
}

}  // namespace

std::vector<DiskCounters> read_disk_counters() {
  // A disk without a medium must never make Windows ask the user something.
  const win::CriticalErrorDialogsOff quiet;
  std::vector<DiskCounters> list;
  for (const uint32_t number : physical_drive_numbers(dos_device_names())) {
    if (const auto row = disk_performance(number)) {
      list.push_back(disk_counters_of(*row));
    }
  }
  return list;
}

}  // namespace norvane

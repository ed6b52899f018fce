#include "disks_network/disk_compute.h"

#include <cmath>

#include "common/counters.h"
#include "common/text.h"

namespace norvane {

bool is_listed_drive_type(uint32_t type) {
  return type == kDriveRemovable || type == kDriveFixed;
}

bool drive_type_needs_second_ask(uint32_t type) {
  return type == kDriveUnknown || type == kDriveNoRootDir;
}

std::vector<std::u16string> split_path_list(std::u16string_view units) {
  std::vector<std::u16string> paths;
  size_t start = 0;
  while (start < units.size()) {
    size_t end = units.find(u'\0', start);
    if (end == std::u16string_view::npos) {
      end = units.size();
    }
    if (end == start) {
      break;  // the empty path that ends the list
    }
    paths.emplace_back(units.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::string mount_text(std::u16string_view mount) {
  std::string text = utf16_to_utf8_replacing(mount);
  while (!text.empty() && text.back() == '\\') {
    text.pop_back();
  }
  return text;
}

std::string label_text(std::u16string_view label) {
  return utf16_to_utf8_replacing(until_first_nul(label));
}

uint64_t whole_gib(uint64_t bytes) {
  return bytes >> 30;
}

DiskItem disk_item_from_entry(const DiskEntry& entry) {
  DiskItem item;
  item.name = label_text(entry.label);
  item.mount = mount_text(entry.mount);
  item.totalSpace = whole_gib(entry.totalBytes);
  item.freeSpace = whole_gib(entry.freeBytes);
  // The difference of the whole-GiB figures, so that used + free = total in what callers see. A
  // free figure above the total (never reported by a sane volume) gives 0, not a wrapped count.
  item.usedSpace = item.totalSpace > item.freeSpace ? item.totalSpace - item.freeSpace : 0;
  item.usage = item.totalSpace == 0
                   ? 0.0f
                   : static_cast<float>(std::round(static_cast<double>(item.usedSpace) /
                                                   static_cast<double>(item.totalSpace) * 100.0));
  return item;
}

float transfer_kib(const std::vector<uint64_t>& deltas) {
  constexpr float kPerKib = 1.0f / 1024.0f;
  float sum = 0.0f;
  for (const uint64_t delta : deltas) {
    sum += static_cast<float>(delta) * kPerKib;
  }
  return std::roundf(sum);
}

TransferKib transfer_figures(const std::vector<ProcessEntry>& processes) {
  std::vector<uint64_t> read;
  std::vector<uint64_t> written;
  read.reserve(processes.size());
  written.reserve(processes.size());
  for (const ProcessEntry& p : processes) {
    read.push_back(counter_delta(p.read_bytes, p.previous_read_bytes));
    written.push_back(counter_delta(p.written_bytes, p.previous_written_bytes));
  }
  return TransferKib{transfer_kib(read), transfer_kib(written)};
}

DiskInfo disk_info_from(const std::vector<DiskEntry>& entries, float read_kib, float write_kib) {
  DiskInfo info;
  info.disks.reserve(entries.size());
  for (const DiskEntry& entry : entries) {
    DiskItem item = disk_item_from_entry(entry);
    info.totalSpace += item.totalSpace;
    info.totalUsedSpace += item.usedSpace;
    info.totalFreeSpace += item.freeSpace;
    info.disks.push_back(std::move(item));
  }
  info.totalUsage = info.totalSpace == 0 ? 0.0
                                         : static_cast<double>(info.totalUsedSpace) /
                                               static_cast<double>(info.totalSpace) * 100.0;
  info.readSpeed = read_kib;
  info.writeSpeed = write_kib;
  return info;
}

DiskInfo disk_info_from_samples(const std::vector<DiskEntry>& entries,
                                const std::vector<ProcessEntry>& sampled_twice) {
  const TransferKib transfers = transfer_figures(sampled_twice);
  return disk_info_from(entries, transfers.read, transfers.written);
}

}  // namespace norvane

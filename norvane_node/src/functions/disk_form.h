#pragma once
// The JavaScript form of the disk record: GiB counts narrowed to their low 32 bits,
// single-precision figures widened to double, everything else as collected.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "convert.h"
#include "lib/norvane_core.h"

namespace norvane::node {

struct JsDiskItem {
  std::string name;
  std::string mount;
  uint32_t totalSpace = 0;
  uint32_t usedSpace = 0;
  uint32_t freeSpace = 0;
  double usage = 0;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsDiskItem, name), NORVANE_FIELD(JsDiskItem, mount),
                           NORVANE_FIELD(JsDiskItem, totalSpace),
                           NORVANE_FIELD(JsDiskItem, usedSpace),
                           NORVANE_FIELD(JsDiskItem, freeSpace), NORVANE_FIELD(JsDiskItem, usage));
  }
};

struct JsDiskInfo {
  uint32_t totalSpace = 0;
  uint32_t totalUsedSpace = 0;
  uint32_t totalFreeSpace = 0;
  double totalUsage = 0;
  double readSpeed = 0;
  double writeSpeed = 0;
  std::vector<JsDiskItem> disks;

  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsDiskInfo, totalSpace), NORVANE_FIELD(JsDiskInfo, totalUsedSpace),
        NORVANE_FIELD(JsDiskInfo, totalFreeSpace), NORVANE_FIELD(JsDiskInfo, totalUsage),
        NORVANE_FIELD(JsDiskInfo, readSpeed), NORVANE_FIELD(JsDiskInfo, writeSpeed),
        NORVANE_FIELD(JsDiskInfo, disks));
  }
};

JsDiskInfo to_js_form(DiskInfo info);

}  // namespace norvane::node

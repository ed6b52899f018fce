#include "functions/collected.h"
#include "functions/disk_form.h"
#include "functions/functions.h"

namespace norvane::node {
namespace {

// GiB counts keep their low 32 bits (4 EiB before anything is lost); single-precision figures are
// widened exactly.
JsDiskItem to_js_form(DiskItem item) {
  JsDiskItem js;
  js.name = std::move(item.name);
  js.mount = std::move(item.mount);
  js.totalSpace = static_cast<uint32_t>(item.totalSpace);
  js.usedSpace = static_cast<uint32_t>(item.usedSpace);
  js.freeSpace = static_cast<uint32_t>(item.freeSpace);
  js.usage = static_cast<double>(item.usage);
  return js;
}

}  // namespace

JsDiskInfo to_js_form(DiskInfo info) {
  JsDiskInfo js;
  // The sums were formed on the 64-bit counts; only the results are narrowed.
  js.totalSpace = static_cast<uint32_t>(info.totalSpace);
  js.totalUsedSpace = static_cast<uint32_t>(info.totalUsedSpace);
  js.totalFreeSpace = static_cast<uint32_t>(info.totalFreeSpace);
  js.totalUsage = info.totalUsage;
  js.readSpeed = static_cast<double>(info.readSpeed);
  js.writeSpeed = static_cast<double>(info.writeSpeed);
  js.disks.reserve(info.disks.size());
  for (DiskItem& item : info.disks) {
    js.disks.push_back(to_js_form(std::move(item)));
  }
  return js;
}

JsDiskInfo collect_disk_form() {
  return to_js_form(collect_disk_info());
}

napi_value get_disk_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_disk_form())); });
}

}  // namespace norvane::node

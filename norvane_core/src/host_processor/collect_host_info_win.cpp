#include "common/win_time.h"
#include "host_processor/host_compute.h"
#include "host_processor/host_info.h"
#include "host_processor/host_readers.h"

namespace norvane {
namespace {

constexpr std::u16string_view kCurrentVersionKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string read_version_text() {
  const LocalMachineKey key(kCurrentVersionKey);
  const auto build_value = key.value(u"CurrentBuildNumber");
  const std::string build_text =
      build_value ? build_text_from_value(build_value->type, build_value->bytes).value_or("") : "";
  const auto build = parse_build_number(build_text);
  // The major number is asked for only when the build does not already say Windows 11.
  std::optional<uint32_t> major;
  if (!build || *build < kFirstWindows11Build) {
    if (const auto major_value = key.value(u"CurrentMajorVersionNumber")) {
      major = dword_from_value(major_value->type, major_value->bytes);
    }
  }
  return version_text(build_text, major);
}

}  // namespace

HostInfo collect_host_info() {
  HostInfo info;
  const auto name_units = read_host_name_units();
  const auto name = name_units ? host_name_from_units(*name_units) : std::nullopt;
  info.hostName = name.value_or("");
  info.osName = "Windows";
  info.arch = std::string(architecture_name(read_processor_architecture()).value_or("x86_64"));
  info.osVersion = read_version_text();
  info.osType = "windows";

  const int64_t now = read_precise_filetime();
  // Before 1970 the boot time is 1970 itself and the tick count is not needed.
  const uint64_t boot =
      filetime_before_unix_epoch(now) ? 0 : boot_time_seconds(now, read_tick_count_ms());
  info.bootTime = date_time_from_unix_seconds(boot);
  info.uptime = uptime_seconds(read_tick_count_ms());
  return info;
}

}  // namespace norvane

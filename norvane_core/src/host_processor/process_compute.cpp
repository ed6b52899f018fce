#include "host_processor/process_compute.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/date_time.h"
#include "common/text.h"

namespace norvane {
namespace {

// The delta of a CPU time: a time that went backwards (a stored value from another process, or
// a counter reset) counts from zero, so the figure is never built from a wrapped difference.
uint64_t time_delta(uint64_t current, uint64_t stored) {
  return current < stored ? current : current - stored;
}

// Two decimals, half away from zero, computed in double precision and kept in single precision:
// the figure reaches JavaScript as the exact double of that single-precision value.
float two_decimals(double value) {
  return static_cast<float>(std::round(value * 100.0) / 100.0);
}

}  // namespace

ProcessSelection ProcessSelection::every_process() {
  return ProcessSelection{};
}

ProcessSelection ProcessSelection::only(std::vector<uint32_t> pids) {
  ProcessSelection selection;
  selection.all = false;
  selection.pids = std::move(pids);
  return selection;
}

bool ProcessSelection::includes(uint32_t pid) const {
  return all || std::find(pids.begin(), pids.end(), pid) != pids.end();
}

void take_io_sample(ProcessEntry& entry,
                    std::optional<std::pair<uint64_t, uint64_t>> read_written) {
  if (!read_written) {
    entry.previous_read_bytes = entry.read_bytes;
    entry.previous_written_bytes = entry.written_bytes;
    entry.io_sample_missed = true;
    return;
  }
  const bool baseline = !entry.io_sample_missed;
  entry.previous_read_bytes = baseline ? entry.read_bytes : read_written->first;
  entry.previous_written_bytes = baseline ? entry.written_bytes : read_written->second;
  entry.read_bytes = read_written->first;
  entry.written_bytes = read_written->second;
  entry.io_sample_missed = false;
}

float cpu_usage_figure(CpuTimes stored, CpuTimes current, uint32_t logical_processors) {
  const uint64_t process = time_delta(current.process, stored.process);
  const uint64_t system = time_delta(current.system, stored.system);
  if (system == 0) {
    return 0.0f;
  }
  // Single precision on purpose: callers compare against the figure computed from the two times
  // as floats, and rounding to two decimals later starts from that value.
  return static_cast<float>(process) / static_cast<float>(system) * 100.0f *
         static_cast<float>(logical_processors);
}

void update_cpu_tracking(CpuTracking& tracking, CpuTimes current, int64_t now_ns,
                         uint32_t logical_processors) {
  if (!tracking.has_baseline) {
    tracking.has_baseline = true;
    tracking.stored = current;
    tracking.last_refresh_ns = now_ns;
    tracking.figure = 0.0f;
    return;
  }
  const int64_t since_last = now_ns - tracking.last_refresh_ns;
  tracking.last_refresh_ns = now_ns;
  if (since_last < std::chrono::nanoseconds(kProcessCpuWindow).count()) {
    return;
  }
  tracking.figure = cpu_usage_figure(tracking.stored, current, logical_processors);
  tracking.stored = current;
}

std::string process_name_from_units(std::u16string_view units) {
  return utf16_to_utf8_replacing(until_first_nul(units));
}

ProcessInfo process_info_from(uint32_t pid, const ProcessEntry* found, uint64_t total_physical,
                              uint64_t now_seconds) {
  ProcessInfo info;
  info.pid = pid;
  if (found == nullptr) {
    info.name = "Unknown";
    info.startTime = 0;
    info.runTime = now_seconds;
    info.usedMemory = 0.0;
    return info;
  }
  info.name = found->name;
  info.startTime = found->start_time;
  // A process created after our clock reading (clock skew, or a clock set back) runs for 0 s.
  info.runTime = now_seconds > found->start_time ? now_seconds - found->start_time : 0;
  info.cpuUsage = two_decimals(static_cast<double>(found->cpu_usage));
  const auto working_set = static_cast<double>(found->working_set);
  if (total_physical != 0) {
    info.memoryUsage = two_decimals(working_set / static_cast<double>(total_physical) * 100.0);
  }
  // Two exact scalings by 2^-10 instead of one division: the same value, stated as the unit.
  info.usedMemory = working_set * (1.0 / 1024.0) * (1.0 / 1024.0);
  return info;
}

}  // namespace norvane

#pragma once
// Pure arithmetic behind the process table and the process information: which processes a refresh
// visits, the CPU usage figure, I/O deltas, times in seconds and the record of one process.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_processor/process_info.h"

namespace norvane {

// Which processes a refresh of the process table visits: every running process, or only those
// with the listed identifiers.
struct ProcessSelection {
  bool all = true;
  std::vector<uint32_t> pids;  // used only when `all` is false

  static ProcessSelection every_process();
  static ProcessSelection only(std::vector<uint32_t> pids);
  bool includes(uint32_t pid) const;
};

// What a refresh reads for each visited process. The name and start time are read once, when the
// process enters the table, and only if `identity` is set then.
struct ProcessRefreshKind {
  bool identity = true;  // name and start time
  bool cpu = false;      // CPU usage figure: process and system times
  bool io = false;       // read and written bytes: GetProcessIoCounters
  bool memory = false;   // working set: GetProcessMemoryInfo
};

// One process as the table holds it. Readers fill it; consumers only read it.
struct ProcessEntry {
  uint32_t pid = 0;
  std::string name;          // executable file name, UTF-8
  uint64_t start_time = 0;   // seconds since 1970; 0 when the process could not be opened
  uint64_t working_set = 0;  // bytes; 0 until read
  float cpu_usage = 0.0f;    // percent of one logical processor; 0 until a figure is computed
  // I/O counters at the latest refresh that could read them and at the one before. A process
  // that entered the table at the latest refresh has previous counters of 0.
  uint64_t read_bytes = 0;
  uint64_t previous_read_bytes = 0;
  uint64_t written_bytes = 0;
  uint64_t previous_written_bytes = 0;
  // Whether the latest I/O sample failed, so that the next good one has no baseline.
  bool io_sample_missed = false;
};

// Kernel plus user time, in 100 ns units, of one process and of the whole system (whose kernel
// time includes its idle time).
struct CpuTimes {
  uint64_t process = 0;
  uint64_t system = 0;
};

// The CPU bookkeeping the table keeps per process between refreshes.
struct CpuTracking {
  bool has_baseline = false;
  CpuTimes stored;
  int64_t last_refresh_ns = 0;  // monotonic clock
  float figure = 0.0f;
};

// A process's CPU figure is computed only over at least this long a window, so that the few timer
// ticks of the sampled process do not dominate it; getProcessInfo sleeps this long between its two
// refreshes.
constexpr std::chrono::milliseconds kProcessCpuWindow{200};

// Takes one sample of a process's I/O counters (read and written bytes), or nothing when they
// could not be read. A process's first sample has previous counts of 0: it has moved everything
// since it started. A failed sample, and the first good one after it, leave previous equal to
// current, so the process adds 0 for an interval it was not seen at both ends of; anything else
// would report its lifetime transfer as if it had moved between two samples.
void take_io_sample(ProcessEntry& entry, std::optional<std::pair<uint64_t, uint64_t>> read_written);

// (Δ process) / (Δ system) × 100 × logical processors, in single precision. Each Δ is new −
// stored, or the new value alone when it is smaller than the stored one; a zero system Δ gives 0.
float cpu_usage_figure(CpuTimes stored, CpuTimes current, uint32_t logical_processors);

// One refresh of a process's CPU figure with fresh times read at `now_ns`. The first reading is
// only a baseline (figure 0), so that a figure always covers a real window between two readings
// and never the process's whole lifetime. Later readings compute a figure when at least the
// window has passed since the previous refresh; every refresh moves the refresh time on.
void update_cpu_tracking(CpuTracking& tracking, CpuTimes current, int64_t now_ns,
                         uint32_t logical_processors);

// The executable name from the szExeFile units of a snapshot entry: the units before the first
// NUL, with unpaired surrogates replaced. A file name holds no NUL, and the units after it may be
// left over from a longer name of an earlier entry.
std::string process_name_from_units(std::u16string_view units);

// The record of one process: `found` is its table entry, or null when no process has `pid`.
// `total_physical` is the machine's physical memory in bytes (0 when it could not be read) and
// `now_seconds` the present time in seconds since 1970.
ProcessInfo process_info_from(uint32_t pid, const ProcessEntry* found, uint64_t total_physical,
                              uint64_t now_seconds);

}  // namespace norvane

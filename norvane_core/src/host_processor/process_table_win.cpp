#include <windows.h>
// After windows.h, which they build on.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "common/date_time.h"
#include "common/debug_win.h"
#include "common/win_resources.h"
#include "common/win_time.h"
#include "common/wine_win.h"
#include "host_processor/cpu_readers.h"
#include "host_processor/process_list.h"
#include "host_processor/process_table.h"

namespace norvane {
namespace {

static_assert(sizeof(PROCESSENTRY32W) == 568, "PROCESSENTRY32W layout");
static_assert(sizeof(PROCESS_MEMORY_COUNTERS_EX) == 80, "PROCESS_MEMORY_COUNTERS_EX layout");

// A selected process of a snapshot: its identifier and, only for one that is to enter the table
// with its name, the szExeFile units as filled in.
struct SnapshotRow {
  uint32_t pid = 0;
  std::u16string name_units;
};

// The selected processes of a Toolhelp snapshot; false when the snapshot or its first entry cannot
// be had, so that the caller can tell "no processes seen" from "no such process". The entry is
// copied only for the rows the caller wants, and the name only where `wants_name` says so.
template <typename Wanted, typename WantsName>
bool read_snapshot(std::vector<SnapshotRow>& rows, Wanted&& wanted, WantsName&& wants_name) {
  const win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    win::debug_fallback("process list", "CreateToolhelp32Snapshot", GetLastError());
    return false;
  }
  PROCESSENTRY32W entry;
  std::memset(&entry, 0, sizeof(entry));
  entry.dwSize = sizeof(entry);
  if (!Process32FirstW(snapshot.get(), &entry)) {
    win::debug_fallback("process list", "Process32FirstW", GetLastError());
    return false;
  }
  do {
    if (!wanted(entry.th32ProcessID)) {
      continue;
    }
    SnapshotRow row;
    row.pid = entry.th32ProcessID;
    if (wants_name(row.pid)) {
      row.name_units.assign(reinterpret_cast<const char16_t*>(entry.szExeFile),
                            sizeof(entry.szExeFile) / sizeof(entry.szExeFile[0]));
    }
    rows.push_back(std::move(row));
  } while (Process32NextW(snapshot.get(), &entry));
  return true;
}

// The fuller access right first; processes of other users or protected ones grant only the
// limited one, which still answers times, working set and I/O counters. Identifier 0 is the idle
// process, which cannot be opened at all.
win::UniqueHandle open_process(uint32_t pid) {
  if (pid == 0) {
    return win::UniqueHandle();
  }
  HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (handle == nullptr) {
    handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  }
  return win::UniqueHandle(handle);
}

struct ProcessTimes {
  int64_t creation = 0;      // FILETIME count
  uint64_t kernel_user = 0;  // 100 ns units
};

std::optional<ProcessTimes> read_process_times(HANDLE process) {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!GetProcessTimes(process, &creation, &exit, &kernel, &user)) {
    return std::nullopt;
  }
  return ProcessTimes{static_cast<int64_t>(filetime_to_u64(creation)),
                      filetime_to_u64(kernel) + filetime_to_u64(user)};
}

// Kernel plus user time of every process, from the system's process list. Wine answers
// GetProcessTimes with live CPU times only for the calling process; for any other process they
// stay where they were when it started, while this list carries the live times of all of them.
std::map<uint32_t, uint64_t> read_listed_process_times() {
  std::map<uint32_t, uint64_t> times;
  for (const ProcessCounters& p : read_process_list().processes) {
    times[p.pid] = p.kernel_time + p.user_time;
  }
  return times;
}

// Kernel plus user time of all processors; the kernel time includes the idle time.
std::optional<uint64_t> read_system_busy_and_idle() {
  const auto times = read_system_times();
  return times ? std::optional<uint64_t>(times->kernel + times->user) : std::nullopt;
}

std::optional<uint64_t> read_working_set(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters;
  std::memset(&counters, 0, sizeof(counters));
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters))) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(counters.WorkingSetSize);
}

struct IoBytes {
  uint64_t read = 0;
  uint64_t written = 0;
};

std::optional<IoBytes> read_io_counters(HANDLE process) {
  IO_COUNTERS counters;
  std::memset(&counters, 0, sizeof(counters));
  if (!GetProcessIoCounters(process, &counters)) {
    return std::nullopt;
  }
  return IoBytes{counters.ReadTransferCount, counters.WriteTransferCount};
}

}  // namespace

struct ProcessTable::State {
  struct Slot {
    ProcessEntry entry;
    win::UniqueHandle handle;  // empty when the process could not be opened
    CpuTracking cpu;
  };
  std::map<uint32_t, Slot> slots;
  uint32_t logical_processors = read_processors_in_all_groups();
  bool under_wine = win::running_under_wine();
  uint32_t own_pid = GetCurrentProcessId();

  // Whether this process's CPU times must come from the process list (see there).
  bool times_from_list(uint32_t pid) const { return under_wine && pid != own_pid; }

  // A process entering the table: its handle and, when asked for, its name and start time. The
  // times read for the start time are handed back, so that the same refresh takes its CPU times
  // from them instead of asking again.
  std::optional<ProcessTimes> enter(Slot& slot, const SnapshotRow& row, bool identity) {
    slot.entry.pid = row.pid;
    slot.handle = open_process(row.pid);
    if (!identity) {
      return std::nullopt;
    }
    slot.entry.name = process_name_from_units(row.name_units);
    if (!slot.handle) {
      return std::nullopt;
    }
    const auto times = read_process_times(slot.handle.get());
    if (times) {
      slot.entry.start_time = unix_seconds_from_filetime(times->creation);
    }
    return times;
  }

  // The CPU times of one process, from GetProcessTimes or, where that is stale, the list.
  std::optional<uint64_t> cpu_time(const Slot& slot, const std::optional<ProcessTimes>& fresh,
                                   std::optional<std::map<uint32_t, uint64_t>>& listed) const {
    if (!times_from_list(slot.entry.pid)) {
      const auto times = fresh ? fresh : read_process_times(slot.handle.get());
      return times ? std::optional<uint64_t>(times->kernel_user) : std::nullopt;
    }
    if (!listed) {
      listed = read_listed_process_times();  // once per refresh, for every process in it
    }
    const auto it = listed->find(slot.entry.pid);
    return it == listed->end() ? std::nullopt : std::optional<uint64_t>(it->second);
  }

  void read(Slot& slot, ProcessRefreshKind kind, std::optional<uint64_t> system_times,
            int64_t now_ns, const std::optional<ProcessTimes>& fresh,
            std::optional<std::map<uint32_t, uint64_t>>& listed) const {
    if (!slot.handle) {
      return;
    }
    const HANDLE process = slot.handle.get();
    if (kind.cpu && system_times) {
      if (const auto process_time = cpu_time(slot, fresh, listed)) {
        update_cpu_tracking(slot.cpu, CpuTimes{*process_time, *system_times}, now_ns,
                            logical_processors);
        slot.entry.cpu_usage = slot.cpu.figure;
      }
    }
    if (kind.io) {
      const auto io = read_io_counters(process);
      take_io_sample(slot.entry,
                     io ? std::optional<std::pair<uint64_t, uint64_t>>({io->read, io->written})
                        : std::nullopt);
    }
    if (kind.memory) {
      // A failed reading keeps the last one.
      if (const auto working_set = read_working_set(process)) {
        slot.entry.working_set = *working_set;
      }
    }
  }
};

ProcessTable::ProcessTable() : state_(std::make_unique<State>()) {}
ProcessTable::~ProcessTable() = default;
ProcessTable::ProcessTable(ProcessTable&&) noexcept = default;
ProcessTable& ProcessTable::operator=(ProcessTable&&) noexcept = default;

void ProcessTable::refresh(const ProcessSelection& selection, ProcessRefreshKind kind) {
  std::vector<SnapshotRow> rows;
  const bool listed = read_snapshot(
      rows, [&](uint32_t pid) { return selection.includes(pid); },
      [&](uint32_t pid) { return kind.identity && state_->slots.count(pid) == 0; });
  const std::optional<uint64_t> system_times =
      kind.cpu ? read_system_busy_and_idle() : std::nullopt;
  const int64_t now_ns = read_monotonic_ns();

  std::set<uint32_t> running;
  std::optional<std::map<uint32_t, uint64_t>> listed_times;
  if (listed) {
    for (const SnapshotRow& row : rows) {
      if (!running.insert(row.pid).second) {
        continue;
      }
      auto [it, entered] = state_->slots.try_emplace(row.pid);
      const std::optional<ProcessTimes> fresh =
          entered ? state_->enter(it->second, row, kind.identity) : std::nullopt;
      state_->read(it->second, kind, system_times, now_ns, fresh, listed_times);
    }
  }
  for (auto it = state_->slots.begin(); it != state_->slots.end();) {
    if (selection.includes(it->first) && running.count(it->first) == 0) {
      it = state_->slots.erase(it);  // ended: its handle closes here
    } else {
      ++it;
    }
  }
}

const ProcessEntry* ProcessTable::find(uint32_t pid) const {
  const auto it = state_->slots.find(pid);
  return it == state_->slots.end() ? nullptr : &it->second.entry;
}

std::vector<ProcessEntry> ProcessTable::entries() const {
  std::vector<ProcessEntry> all;
  all.reserve(state_->slots.size());
  for (const auto& [pid, slot] : state_->slots) {
    all.push_back(slot.entry);
  }
  return all;
}

}  // namespace norvane

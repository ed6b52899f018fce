#pragma once
// The system's process list (SystemProcessInformation): one snapshot of every process with its
// cumulative figures, as the process table and the monitor read it. The reader asks the system
// for the list; the walk of the answer is a pure function over its bytes, so that it is tested,
// and can be fed answers recorded on Windows, without Windows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane {

// One process of the list, in the system's units.
struct ProcessCounters {
  uint32_t pid = 0;
  uint32_t parent_pid = 0;
  std::string name;            // image name, UTF-8, broken units replaced; empty for pid 0
  int64_t create_time = 0;     // 100 ns units since 1601; 0 where the system gives none
  uint64_t user_time = 0;      // 100 ns units
  uint64_t kernel_time = 0;    // 100 ns units
  uint64_t working_set = 0;    // bytes
  uint64_t private_bytes = 0;  // bytes (the commit charge of the process)
  uint32_t handles = 0;
  uint32_t threads = 0;
  uint32_t page_faults = 0;       // cumulative count (the system keeps 32 bits: it wraps)
  uint64_t read_transfer = 0;     // bytes, cumulative
  uint64_t write_transfer = 0;    // bytes, cumulative
  uint64_t other_transfer = 0;    // bytes, cumulative (neither read nor write: control calls)
  uint64_t read_operations = 0;   // cumulative count
  uint64_t write_operations = 0;  // cumulative count
  uint64_t other_operations = 0;  // cumulative count
};

// The process list. `io_given` is false where the system lists the transfer and operation counts
// but never fills them in (Wine gives 0 for every process), and `page_faults_given` likewise for
// the page faults, so that they are not reported as figures.
struct ProcessList {
  bool read = false;  // false when the list could not be had at all
  bool io_given = true;
  bool page_faults_given = true;
  // The processors of every group when the list was read (0: not known): no process can have
  // used more than all of them over an interval.
  uint32_t logical_processors = 0;
  std::vector<ProcessCounters> processes;  // in the system's order
};

// The bytes of one entry of the list on 64-bit Windows before the thread array that follows it:
// the walk reads no entry that does not have them all inside the answer.
constexpr size_t kProcessListEntryBytes = 0x100;

// The processes of an answer to SystemProcessInformation, laid out as 64-bit Windows lays it
// out: entries chained by their NextEntryOffset (0 on the last), each with its image name as a
// UNICODE_STRING whose Buffer points into the same answer. `base_address` is the address the
// answer had when the system wrote it (names are found through it; a recorded answer keeps it
// beside its bytes). A malformed answer ends the walk with the entries before the fault: an
// entry that does not lie whole inside the bytes, or a next entry that would overlap this one.
// A name outside the bytes is left empty.
std::vector<ProcessCounters> walk_process_list(const unsigned char* bytes, size_t size,
                                               uint64_t base_address);

// One snapshot of the system's list; no process is opened. `read` is false, with a debug line,
// when the list could not be had. Windows only (process_list_win.cpp).
ProcessList read_process_list();

}  // namespace norvane

#pragma once
// The process table the process and disk collectors read: running processes by identifier, with
// what each refresh was asked to read. One table belongs to one call of one collector; it holds a
// handle of every process it could open (so an identifier cannot be reused by another process
// while the table lives) and closes them all when it is destroyed. Windows only.
//
//   ProcessRefreshKind io_only;
//   io_only.io = true;
//   ProcessTable table;
//   table.refresh(ProcessSelection::every_process(), io_only);  // first sample
//   table.refresh(ProcessSelection::every_process(), io_only);  // second sample
//   for (const ProcessEntry& e : table.entries()) {
//     counter_delta(e.read_bytes, e.previous_read_bytes); ...
//   }
#include <cstdint>
#include <memory>
#include <vector>

#include "host_processor/process_compute.h"

namespace norvane {

class ProcessTable {
 public:
  ProcessTable();
  ~ProcessTable();
  ProcessTable(const ProcessTable&) = delete;
  ProcessTable& operator=(const ProcessTable&) = delete;
  ProcessTable(ProcessTable&&) noexcept;
  ProcessTable& operator=(ProcessTable&&) noexcept;

  // Walks a process snapshot and brings the selected processes up to date: a selected process
  // that is no longer running leaves the table, a new one enters it (its handle, and its name and
  // start time when `kind.identity` is set), and every selected process gets the readings `kind`
  // asks for. Processes outside the selection are left as they are. When the snapshot cannot be
  // taken, the selected processes leave the table (none can be confirmed to run).
  void refresh(const ProcessSelection& selection, ProcessRefreshKind kind);

  // The entry of a process, or null when the table has none for `pid`.
  const ProcessEntry* find(uint32_t pid) const;

  // Every entry, in increasing identifier order.
  std::vector<ProcessEntry> entries() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace norvane

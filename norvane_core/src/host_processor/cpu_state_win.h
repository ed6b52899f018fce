#pragma once
// What getCpuInfo keeps between its two readings: one entry per logical processor (brand text and
// clock) and the overall load, refreshed on demand. A state belongs to one call; it owns
// its performance-counter query and releases it when destroyed. Windows only.
#include <optional>
#include <vector>

#include "common/pdh_win.h"
#include "host_processor/cpu_compute.h"

namespace norvane {

// Whether a reading also asks every processor's current clock (CallNtPowerInformation) or leaves
// the clocks as they are.
enum class CpuClocks { Read, Skip };

// One entry per logical processor, in processor order, each with the brand text and, with
// CpuClocks::Read, the current clock (0 when it cannot be read, or with Skip).
std::vector<CpuEntry> read_cpu_entries(CpuClocks clocks);

class CpuState {
 public:
  CpuState() = default;  // no entries, load 0, no query
  ~CpuState();
  CpuState(const CpuState&) = delete;
  CpuState& operator=(const CpuState&) = delete;

  // The first refresh opens the query, adds the idle-time counter and creates the entries (only
  // when the query could be opened). Every refresh collects the load; the load of a refresh
  // covers the time since the previous one. With CpuClocks::Read the entries' clocks are read
  // afresh; with Skip they keep those of the last reading.
  void refresh(CpuClocks clocks);

  const std::vector<CpuEntry>& entries() const { return entries_; }
  float global_usage() const { return global_usage_; }

 private:
  void open_query();
  void add_idle_counter();
  void reopen_query();
  void remove_idle_counter();

  bool refreshed_ = false;
  win::PdhQuery query_;
  PDH_HCOUNTER idle_counter_ = nullptr;
  std::vector<CpuEntry> entries_;
  float global_usage_ = 0.0f;
  std::optional<SystemTimes> previous_times_;
};

}  // namespace norvane

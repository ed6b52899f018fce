#pragma once
// The monitor's readers: cumulative counters straight from the system, in our own types. None of
// them sleeps, rounds or converts units. Windows only (monitor_readers_win.cpp).
#include <memory>
#include <optional>
#include <vector>

#include "monitor/free_space.h"
#include "monitor/reading.h"

namespace norvane::monitor {

// The times of every active logical processor, group by group, with their idle states' time when
// `ask_idle_states` says so and the system gives it (processor_answers.h). Nothing when a group
// could not be read (a partial list would make the machine's total wrong), with a debug line.
struct ProcessorReading {
  std::vector<ProcessorTimes> processors;
  bool idle_states_refused = false;  // asked for and refused, with a debug line
};
std::optional<ProcessorReading> read_processor_times(bool ask_idle_states);

// The listed volumes (local fixed and removable ones, one entry per mount path) with their labels
// and file systems, without their space: the slow part of a volume reading, which changes seldom.
struct VolumeName {
  std::u16string mount;  // with its trailing backslash, as the system gives it
  std::string label;
  std::string file_system;
};
std::vector<VolumeName> read_volume_names();

// The space of one mount path; nothing when the query failed.
std::optional<SpaceFigures> read_volume_space(const std::u16string& mount);

}  // namespace norvane::monitor

// The processors read from the system's answers over any bytes: answers of another layout, cut
// short, or an idle answer longer or shorter than the performance one must keep every read inside
// its answer (ASan stops the run otherwise), give one processor per whole performance entry,
// numbered in order, and give the idle states' time only to processors with a whole idle entry.
// Input: the group number, two bytes of the performance answer's length, a flag whether an idle
// answer follows it, then the answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "monitor/processor_answers.h"

using norvane::fuzz::FuzzInput;
namespace monitor = norvane::monitor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  monitor::GroupAnswers group;
  group.group = input.u16();
  const size_t length = input.u16();
  const bool idle = input.flag();
  const std::string rest = input.rest_bytes();
  const size_t split = std::min(length, rest.size());
  // Copies of exactly each answer's size, so that a read past an end is one ASan sees.
  group.performance.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(split));
  if (idle) {
    group.idle.emplace(rest.begin() + static_cast<std::ptrdiff_t>(split), rest.end());
  }
  const std::vector<monitor::ProcessorTimes> processors = monitor::processor_times_of({group});
  FUZZ_CHECK(processors.size() == group.performance.size() / monitor::kProcessorPerformanceBytes);
  const size_t idle_entries = idle ? group.idle->size() / monitor::kProcessorIdleBytes : 0;
  for (size_t i = 0; i < processors.size(); ++i) {
    FUZZ_CHECK(processors[i].group == group.group && processors[i].number == i);
    FUZZ_CHECK(processors[i].idle_states.has_value() == (i < idle_entries));
  }
  return 0;
}

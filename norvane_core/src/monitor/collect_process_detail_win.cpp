#include "monitor/process_detail_sample.h"
#include "monitor/reading_collector.h"
#include "monitor/sample_compute.h"

namespace norvane::monitor {

std::optional<ProcessDetailSample> collect_process_detail(uint32_t pid) {
  std::optional<ProcessSample> figures = process_entry_of(take_process_list(), pid);
  if (!figures) {
    return std::nullopt;
  }
  return ProcessDetailSample{std::move(*figures), read_opened_process(pid)};
}

}  // namespace norvane::monitor

#include "monitor/process_detail_sample.h"
#include "monitor/reading_collector.h"
#include "monitor/sample_compute.h"

namespace norvane::monitor {

std::optional<ProcessDetailSample> collect_process_detail(uint32_t pid) {
  // A pid can be freed and taken again between the snapshot and the opening: then the snapshot
  // is taken again, once; should it change hands again, the snapshot's figures stand alone.
  for (int attempt = 0;; ++attempt) {
    std::optional<ProcessSample> figures = process_entry_of(take_process_list(), pid);
    if (!figures) {
      return std::nullopt;
    }
    OpenedProcess opened = read_opened_process(pid);
    const bool same = opened_is_listed(opened, figures->start_time);
    if (same || attempt == 1) {
      return ProcessDetailSample{std::move(*figures), same ? std::move(opened) : OpenedProcess{}};
    }
  }
}

}  // namespace norvane::monitor

#pragma once
// One process's detail for the monitor's getProcessDetail: the snapshot's figures of that process
// (which need no handle, so they are there even when it cannot be opened) and what opening it
// gave.
#include <cstdint>
#include <optional>

#include "host_processor/process_detail.h"
#include "monitor/sample.h"

namespace norvane::monitor {

struct ProcessDetailSample {
  ProcessSample figures;
  OpenedProcess opened;
};

// The detail of process `pid`; empty when the snapshot lists no such process. Windows only
// (collect_process_detail_win.cpp).
std::optional<ProcessDetailSample> collect_process_detail(uint32_t pid);

}  // namespace norvane::monitor

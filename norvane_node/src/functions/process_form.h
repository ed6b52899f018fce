#pragma once
// The JavaScript form of the process record: identifier and times narrowed to their low 32 bits,
// percentages widened from single to double precision, absent percentages left absent.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "convert.h"
#include "lib/norvane_core.h"

namespace norvane::node {

struct JsProcessInfo {
  uint32_t pid = 0;
  std::string name;
  uint32_t startTime = 0;
  uint32_t runTime = 0;
  std::optional<double> cpuUsage;
  std::optional<double> memoryUsage;
  double usedMemory = 0.0;

  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsProcessInfo, pid), NORVANE_FIELD(JsProcessInfo, name),
        NORVANE_FIELD(JsProcessInfo, startTime), NORVANE_FIELD(JsProcessInfo, runTime),
        NORVANE_FIELD(JsProcessInfo, cpuUsage), NORVANE_FIELD(JsProcessInfo, memoryUsage),
        NORVANE_FIELD(JsProcessInfo, usedMemory));
  }
};

JsProcessInfo to_js_form(ProcessInfo info);

}  // namespace norvane::node

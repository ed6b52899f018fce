#pragma once
// The JavaScript form of the processor record: the clock and the load widened from single to
// double precision, the load left absent when it could not be measured.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "convert.h"

namespace norvane::node {

struct JsCpuInfo {
  std::string modelName;
  uint32_t physicalCores = 0;
  uint32_t logicalCores = 0;
  double frequency = 0.0;
  std::optional<double> usage;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsCpuInfo, modelName),
                           NORVANE_FIELD(JsCpuInfo, physicalCores),
                           NORVANE_FIELD(JsCpuInfo, logicalCores),
                           NORVANE_FIELD(JsCpuInfo, frequency), NORVANE_FIELD(JsCpuInfo, usage));
  }
};

}  // namespace norvane::node

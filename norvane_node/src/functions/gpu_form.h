#pragma once
// The JavaScript form of the GPU record: memory figures widened from single to double precision;
// no adapter is no record (null).
#include <cstdint>
#include <string>
#include <tuple>

#include "convert.h"

namespace norvane::node {

struct JsGpuInfo {
  std::string model;
  double memoryUsed = 0;
  double memoryTotal = 0;
  double memoryFree = 0;
  uint32_t usage = 0;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsGpuInfo, model), NORVANE_FIELD(JsGpuInfo, memoryUsed),
                           NORVANE_FIELD(JsGpuInfo, memoryTotal),
                           NORVANE_FIELD(JsGpuInfo, memoryFree), NORVANE_FIELD(JsGpuInfo, usage));
  }
};

}  // namespace norvane::node

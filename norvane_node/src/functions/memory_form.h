#pragma once
// The JavaScript form of the memory record: sizes narrowed to their low 32 bits, percentages
// widened from single to double precision, the swap fields present or absent together.
#include <cstdint>
#include <optional>
#include <tuple>

#include "convert.h"
#include "lib/norvane_core.h"

namespace norvane::node {

struct JsMemoryInfo {
  uint32_t total = 0;
  double usage = 0.0;
  uint32_t used = 0;
  uint32_t free = 0;
  std::optional<uint32_t> swapTotal;
  std::optional<uint32_t> swapUsed;
  std::optional<uint32_t> swapFree;
  std::optional<double> swapUsage;

  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsMemoryInfo, total), NORVANE_FIELD(JsMemoryInfo, usage),
        NORVANE_FIELD(JsMemoryInfo, used), NORVANE_FIELD(JsMemoryInfo, free),
        NORVANE_FIELD(JsMemoryInfo, swapTotal), NORVANE_FIELD(JsMemoryInfo, swapUsed),
        NORVANE_FIELD(JsMemoryInfo, swapFree), NORVANE_FIELD(JsMemoryInfo, swapUsage));
  }
};

JsMemoryInfo to_js_form(const MemoryInfo& info);

}  // namespace norvane::node

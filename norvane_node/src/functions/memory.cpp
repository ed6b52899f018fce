#include "convert.h"
#include "functions/functions.h"
#include "host_processor/memory_info.h"

namespace norvane::node {
namespace {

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

// Low 32 bits: a count of MB passes 2^32 only beyond 4 PB.
std::optional<uint32_t> low_32_bits(const std::optional<uint64_t>& value) {
  if (!value) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}

JsMemoryInfo to_js_form(const MemoryInfo& info) {
  JsMemoryInfo js;
  js.total = static_cast<uint32_t>(info.total);
  // Widened exactly: JavaScript sees the double of the single-precision percentage.
  js.usage = static_cast<double>(info.usage);
  js.used = static_cast<uint32_t>(info.used);
  js.free = static_cast<uint32_t>(info.free);
  js.swapTotal = low_32_bits(info.swapTotal);
  js.swapUsed = low_32_bits(info.swapUsed);
  js.swapFree = low_32_bits(info.swapFree);
  if (info.swapUsage) {
    js.swapUsage = static_cast<double>(*info.swapUsage);
  }
  return js;
}

}  // namespace

napi_value get_memory_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(
      env, [&] { return finish(env, convert_record(env, to_js_form(collect_memory_info()))); });
}

}  // namespace norvane::node

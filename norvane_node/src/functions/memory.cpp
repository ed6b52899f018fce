#include "functions/collected.h"
#include "functions/functions.h"
#include "functions/memory_form.h"

namespace norvane::node {
namespace {

// Low 32 bits: a count of MB passes 2^32 only beyond 4 PB.
std::optional<uint32_t> low_32_bits(const std::optional<uint64_t>& value) {
  if (!value) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}

}  // namespace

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

JsMemoryInfo collect_memory_form() {
  return to_js_form(collect_memory_info());
}

napi_value get_memory_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_memory_form())); });
}

}  // namespace norvane::node

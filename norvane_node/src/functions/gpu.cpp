#include "functions/collected.h"
#include "functions/functions.h"

namespace norvane::node {
namespace {

// The single-precision figures become the exact doubles of their values (1177.38f arrives as
// 1177.3800048828125), not re-rounded decimals.
std::optional<JsGpuInfo> to_js_form(std::optional<GpuInfo> info) {
  if (!info) {
    return std::nullopt;
  }
  JsGpuInfo js;
  js.model = std::move(info->model);
  js.memoryUsed = static_cast<double>(info->memoryUsed);
  js.memoryTotal = static_cast<double>(info->memoryTotal);
  js.memoryFree = static_cast<double>(info->memoryFree);
  js.usage = info->usage;
  return js;
}

}  // namespace

std::optional<JsGpuInfo> collect_gpu_form() {
  return to_js_form(collect_gpu_info());
}

napi_value get_gpu_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_gpu_form())); });
}

}  // namespace norvane::node

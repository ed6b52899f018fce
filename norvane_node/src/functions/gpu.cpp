#include "convert.h"
#include "functions/functions.h"
#include "gpu/gpu_info.h"

namespace norvane::node {
namespace {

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

napi_value get_gpu_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] {
    return finish(env, convert_optional_record(env, to_js_form(collect_gpu_info())));
  });
}

}  // namespace norvane::node

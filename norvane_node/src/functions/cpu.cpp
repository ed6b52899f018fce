#include "functions/collected.h"
#include "functions/functions.h"

namespace norvane::node {
namespace {

JsCpuInfo to_js_form(CpuInfo info) {
  JsCpuInfo js;
  js.modelName = std::move(info.modelName);
  js.physicalCores = info.physicalCores;
  js.logicalCores = info.logicalCores;
  // Widened exactly: 3600 MHz arrives as 3.5999999046325684, the figure computed in single
  // precision, not as 3.6.
  js.frequency = static_cast<double>(info.frequency);
  if (info.usage) {
    js.usage = static_cast<double>(*info.usage);
  }
  return js;
}

}  // namespace

FirstReading<JsCpuInfo> read_cpu_form_first() {
  return mapped(read_cpu_info_first(), [](CpuInfo info) { return to_js_form(std::move(info)); });
}

JsCpuInfo collect_cpu_form() {
  return across_window(read_cpu_form_first());
}

napi_value get_cpu_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_cpu_form())); });
}

}  // namespace norvane::node

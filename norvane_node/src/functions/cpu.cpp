#include "convert.h"
#include "functions/functions.h"
#include "host_processor/cpu_info.h"

namespace norvane::node {
namespace {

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

napi_value get_cpu_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env,
                 [&] { return finish(env, convert_record(env, to_js_form(collect_cpu_info()))); });
}

}  // namespace norvane::node

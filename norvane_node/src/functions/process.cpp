#include <windows.h>

#include <utility>

#include "arguments.h"
#include "functions/collected.h"
#include "functions/functions.h"
#include "functions/process_form.h"

namespace norvane::node {
namespace {

std::optional<double> widened(const std::optional<float>& value) {
  if (!value) {
    return std::nullopt;
  }
  return static_cast<double>(*value);
}

}  // namespace

JsProcessInfo to_js_form(ProcessInfo info) {
  JsProcessInfo js;
  js.pid = info.pid;
  js.name = std::move(info.name);
  // Low 32 bits: seconds since 1970 fit until 2106.
  js.startTime = static_cast<uint32_t>(info.startTime);
  js.runTime = static_cast<uint32_t>(info.runTime);
  // Widened exactly: 0.61 arrives as 0.6100000143051147, the double of the single value.
  js.cpuUsage = widened(info.cpuUsage);
  js.memoryUsage = widened(info.memoryUsage);
  js.usedMemory = info.usedMemory;
  return js;
}

FirstReading<JsProcessInfo> read_process_form_first(uint32_t pid) {
  return mapped(read_process_info_first(pid),
                [](ProcessInfo info) { return to_js_form(std::move(info)); });
}

FirstReading<JsProcessInfo> read_current_process_form_first() {
  return read_process_form_first(GetCurrentProcessId());
}

JsProcessInfo collect_process_form(uint32_t pid) {
  return across_window(read_process_form_first(pid));
}

JsProcessInfo collect_current_process_form() {
  return across_window(read_current_process_form_first());
}

napi_value get_process_info(napi_env env, napi_callback_info info) {
  return guarded(env, [&]() -> napi_value {
    const Result<uint32_t> pid = read_process_id_argument(env, info);
    if (!pid.ok()) {
      raise(env, pid.error());
      return nullptr;
    }
    return finish(env, convert_form(env, collect_process_form(pid.value())));
  });
}

napi_value get_current_process_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env,
                 [&] { return finish(env, convert_form(env, collect_current_process_form())); });
}

}  // namespace norvane::node

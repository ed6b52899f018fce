#pragma once
// Each of the nine functions as its two steps, which the synchronous bodies in this folder and
// the asynchronous forms of the extension module share, so that both give the same record:
//   collect_*_form: the collector's record copied into its JavaScript form. Touches no Node-API,
//     so it runs on any thread (the asynchronous forms run it on a thread of their own);
//   convert_form: that form made into the JavaScript value, on the thread of the environment.
// The four functions measured over a window have their collect step split at the window as
// well (read_*_form_first, common/windowed.h): the synchronous body sleeps through it, the
// asynchronous form lets the module's timer wait it out without a thread.
#include <js_native_api_types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "convert.h"
#include "error.h"
#include "functions/cpu_form.h"
#include "functions/disk_form.h"
#include "functions/gpu_form.h"
#include "functions/host_form.h"
#include "functions/memory_form.h"
#include "functions/network_form.h"
#include "functions/process_form.h"
#include "common/windowed.h"
#include "lib/norvane_core.h"

namespace norvane::node {

JsHostInfo collect_host_form();
std::vector<JsNetworkInfo> collect_network_form();
JsNetworkInfo collect_current_network_form();
JsProcessInfo collect_process_form(uint32_t pid);
JsProcessInfo collect_current_process_form();
JsCpuInfo collect_cpu_form();
JsMemoryInfo collect_memory_form();
JsDiskInfo collect_disk_form();
std::optional<JsGpuInfo> collect_gpu_form();

FirstReading<JsNetworkInfo> read_current_network_form_first();
FirstReading<JsProcessInfo> read_process_form_first(uint32_t pid);
FirstReading<JsProcessInfo> read_current_process_form_first();
FirstReading<JsCpuInfo> read_cpu_form_first();

// A record becomes an object, a list an array, an absent record null.
template <typename R>
Result<napi_value> convert_form(napi_env env, const R& record) {
  return convert_record(env, record);
}

template <typename R>
Result<napi_value> convert_form(napi_env env, const std::vector<R>& list) {
  return convert_list(env, list);
}

template <typename R>
Result<napi_value> convert_form(napi_env env, const std::optional<R>& record) {
  return convert_optional_record(env, record);
}

}  // namespace norvane::node

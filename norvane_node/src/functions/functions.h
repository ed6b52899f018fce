#pragma once
// The nine functions, listed once: X(js_name, native_name, collect_form, async_step) in export
// order, where native_name is the Node-API callback of the synchronous body, collect_form its
// collect step (collected.h), and async_step what the asynchronous form runs first: the collect
// step, or for a function measured over a window its first reading (the rest follows the window).
// The synchronous module's export table (module.cpp) and the extension's Promise forms
// (norvane_ext/src/async/register.cpp) are both made from this list; the package's own list
// (npm/norvane/binary.js) is checked against the binary's exports by
// tests/wine/package/entry.test.js.
//
// Each body, one file each in this folder, has the same shape: read the argument (getProcessInfo
// only), collect the record in its JavaScript form and convert it (the two steps of
// collected.h), and return the value or raise the error.
#include <js_native_api_types.h>

#define NORVANE_FUNCTIONS(X)                                                         \
  X(getHostInfo, get_host_info, collect_host_form, collect_host_form)                \
  X(getNetworkInfo, get_network_info, collect_network_form, collect_network_form)    \
  X(getCurrentNetwork, get_current_network, collect_current_network_form,            \
    read_current_network_form_first)                                                 \
  X(getProcessInfo, get_process_info, collect_process_form, read_process_form_first) \
  X(getCurrentProcessInfo, get_current_process_info, collect_current_process_form,   \
    read_current_process_form_first)                                                 \
  X(getCpuInfo, get_cpu_info, collect_cpu_form, read_cpu_form_first)                 \
  X(getMemoryInfo, get_memory_info, collect_memory_form, collect_memory_form)        \
  X(getDiskInfo, get_disk_info, collect_disk_form, collect_disk_form)                \
  X(getGpuInfo, get_gpu_info, collect_gpu_form, collect_gpu_form)

namespace norvane::node {

#define NORVANE_DECLARE_BODY(js_name, native_name, collect_form, async_step) \
  napi_value native_name(napi_env env, napi_callback_info info);
NORVANE_FUNCTIONS(NORVANE_DECLARE_BODY)
#undef NORVANE_DECLARE_BODY

}  // namespace norvane::node

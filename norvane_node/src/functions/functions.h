#pragma once
// The Node-API callbacks behind the exported functions, one file each in this folder. Each body
// has the same shape: read the argument (getProcessInfo only), collect the record in its
// JavaScript form and convert it (the two steps of collected.h), and return the value or raise
// the error.
#include <js_native_api_types.h>

namespace norvane::node {

napi_value get_host_info(napi_env env, napi_callback_info info);
napi_value get_network_info(napi_env env, napi_callback_info info);
napi_value get_current_network(napi_env env, napi_callback_info info);
napi_value get_process_info(napi_env env, napi_callback_info info);
napi_value get_current_process_info(napi_env env, napi_callback_info info);
napi_value get_cpu_info(napi_env env, napi_callback_info info);
napi_value get_memory_info(napi_env env, napi_callback_info info);
napi_value get_disk_info(napi_env env, napi_callback_info info);
napi_value get_gpu_info(napi_env env, napi_callback_info info);

}  // namespace norvane::node

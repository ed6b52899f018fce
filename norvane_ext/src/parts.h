#pragma once
// The extension module's capabilities, one folder each. Each part defines its exports on the
// module's exports object and raises (node::raise) what it could not define, leaving the others.
#include <js_native_api_types.h>

namespace norvane::ext {

// monitor/: the sampler that keeps the previous reading, and the process snapshot.
void register_monitor(napi_env env, napi_value exports);

// async/: the nine functions' asynchronous forms on the module's own threads.
void register_async(napi_env env, napi_value exports);

// watch/: the windowed functions' records of `norvane --watch`, from a monitor sample.
void register_watch(napi_env env, napi_value exports);

// services/: the service manager's list and the TCP and UDP tables, one snapshot per call.
void register_services(napi_env env, napi_value exports);

}  // namespace norvane::ext

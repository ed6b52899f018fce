// The extension module's entry: binds to the Node-API host and lets each part define its exports.
#include <js_native_api_types.h>

#include "napi_host.h"
#include "parts.h"

namespace norvane::ext {
namespace {

napi_value register_module(napi_env env, napi_value exports) {
  if (!node::napi().extension_complete) {
    // Without the host's entry points not even an error can be raised.
    return exports;
  }
  register_monitor(env, exports);
  register_async(env, exports);
  register_watch(env, exports);
  register_services(env, exports);
  return exports;
}

}  // namespace
}  // namespace norvane::ext

extern "C" __declspec(dllexport) napi_value NAPI_CDECL
    napi_register_module_v1(napi_env env, napi_value exports) {
  return norvane::ext::register_module(env, exports);
}

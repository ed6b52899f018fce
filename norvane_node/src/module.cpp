// The module entry: binds to the Node-API host and defines the exported functions in the order
// of the export table, made from the list of the nine (functions/functions.h).
#include <js_native_api_types.h>

#include <string>

#include "error.h"
#include "functions/functions.h"
#include "napi_host.h"

namespace norvane::node {
namespace {

struct Export {
  const char* js_name;
  const char* native_name;  // appears only in the registration failure message
  napi_callback callback;
};

// Object.keys of the module lists the functions in this order.
constexpr Export kExports[] = {
#define NORVANE_EXPORT_ROW(js_name, native_name, collect_form, async_step) \
  {#js_name, #native_name, native_name},
    NORVANE_FUNCTIONS(NORVANE_EXPORT_ROW)
#undef NORVANE_EXPORT_ROW
};

napi_value register_module(napi_env env, napi_value exports) {
  const NapiHost& api = napi();
  if (!api.complete) {
    // Without the host's entry points not even an error can be raised.
    return exports;
  }
  for (const Export& row : kExports) {
    const std::string js_name = row.js_name;
    napi_value function = nullptr;
    napi_status status = api.napi_create_function(env, js_name.data(), js_name.size(), row.callback,
                                                  nullptr, &function);
    if (status != napi_ok) {
      raise(env, node_api_error(
                     status, std::string("Failed to register function `") + row.native_name + "`"));
      continue;  // define every function that can be defined
    }
    status = api.napi_set_named_property(env, exports, row.js_name, function);
    if (status != napi_ok) {
      raise(env, node_api_error(status, "Failed to set export `" + js_name + "`"));
    }
  }
  return exports;
}

}  // namespace
}  // namespace norvane::node

extern "C" __declspec(dllexport) napi_value NAPI_CDECL
    napi_register_module_v1(napi_env env, napi_value exports) {
  return norvane::node::register_module(env, exports);
}

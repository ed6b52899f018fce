// getServices and getConnections: one snapshot each of the service manager's list and of the
// TCP and UDP tables, on the calling thread (each is one short round of system calls, as the
// process snapshot beside them in monitor/ is).
#include <vector>

#include "connections/connection_table.h"
#include "convert.h"
#include "error.h"
#include "monitor/monitor_errors.h"
#include "napi_host.h"
#include "parts.h"
#include "services/lists_form.h"
#include "services/service_list.h"

namespace norvane::ext {
namespace {

napi_value get_services(napi_env env, napi_callback_info /*info*/) {
  return node::guarded(env, [&]() -> napi_value {
    return node::finish(env, node::convert_list(env, to_js_form(read_service_list().services)));
  });
}

napi_value get_connections(napi_env env, napi_callback_info /*info*/) {
  return node::guarded(env, [&]() -> napi_value {
    return node::finish(env, connections_value(env, read_connection_tables()));
  });
}

}  // namespace

void register_services(napi_env env, napi_value exports) {
  const struct {
    const char* name;
    napi_callback callback;
  } exported[] = {{"getServices", get_services}, {"getConnections", get_connections}};
  for (const auto& e : exported) {
    napi_value fn = nullptr;
    if (node::napi().napi_create_function(env, e.name, kNullTerminated, e.callback, nullptr,
                                          &fn) != napi_ok ||
        node::napi().napi_set_named_property(env, exports, e.name, fn) != napi_ok) {
      node::raise(env, node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                          std::string("Failed to export ") + e.name});
      return;
    }
  }
}

}  // namespace norvane::ext

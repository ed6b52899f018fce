// getServices and getConnections: one snapshot each of the service manager's list and of the
// TCP and UDP tables, on the calling thread (each is one short round of system calls on Windows,
// as the process snapshot beside them in monitor/ is); and the same as Promises, collected on the
// module's own threads (native_call.h), for callers that must not wait on their JavaScript
// thread: Wine 8 takes about 4 ms per TCP row to find each owner, 1.5 s for 400 rows.
#include <vector>

#include "connections/connection_table.h"
#include "convert.h"
#include "error.h"
#include "monitor/monitor_errors.h"
#include "napi_host.h"
#include "native_call.h"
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

CallThreads* threads_of(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (node::napi().napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) != napi_ok) {
    return nullptr;
  }
  return static_cast<CallThreads*>(data);
}

napi_value get_services_async(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    CallThreads* threads = threads_of(env, info);
    if (threads == nullptr) {
      return nullptr;
    }
    return run_on_module_thread(
        env, *threads, [] { return to_js_form(read_service_list().services); },
        [](napi_env e, const std::vector<JsService>& forms) {
          return node::convert_list(e, forms);
        });
  });
}

napi_value get_connections_async(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    CallThreads* threads = threads_of(env, info);
    if (threads == nullptr) {
      return nullptr;
    }
    return run_on_module_thread(
        env, *threads, [] { return read_connection_tables(); },
        [](napi_env e, const ConnectionTables& tables) { return connections_value(e, tables); });
  });
}

}  // namespace

void register_services(napi_env env, napi_value exports) {
  CallThreads* threads = CallThreads::create(env);
  if (threads == nullptr) {
    return;
  }
  const struct {
    const char* name;
    napi_callback callback;
  } exported[] = {{"getServices", get_services},
                  {"getConnections", get_connections},
                  {"getServicesAsync", get_services_async},
                  {"getConnectionsAsync", get_connections_async}};
  for (const auto& e : exported) {
    napi_value fn = nullptr;
    if (node::napi().napi_create_function(env, e.name, kNullTerminated, e.callback, threads, &fn) !=
            napi_ok ||
        node::napi().napi_set_named_property(env, exports, e.name, fn) != napi_ok) {
      node::raise(env, node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                          std::string("Failed to export ") + e.name});
      return;
    }
  }
}

}  // namespace norvane::ext

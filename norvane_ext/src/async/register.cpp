// The nine functions' asynchronous forms, as the object `promises` of the extension's exports:
// each returns a Promise of exactly the record the synchronous function returns, collected on a
// thread of the module's own (native_call.h) and converted on the calling thread by the same
// steps (functions/collected.h), so names, order, kinds and errors are the synchronous ones. The
// functions measured over a window take their two readings by the synchronous function's own
// steps, with the window waited out on the module's timer instead of a sleeping thread.
#include <string>
#include <type_traits>

#include "arguments.h"
#include "functions/collected.h"
#include "functions/functions.h"
#include "napi_host.h"
#include "native_call.h"
#include "parts.h"

namespace norvane::ext {
namespace {

CallThreads* threads_of(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (node::napi().napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) != napi_ok) {
    return nullptr;
  }
  return static_cast<CallThreads*>(data);
}

const auto kConvert = [](napi_env env, const auto& form) { return node::convert_form(env, form); };

// Collect is the function's first step (its collect step, or the first reading of one measured
// over a window); getProcessInfo's takes the process id, whose argument is read, and refused,
// here on the calling thread by the synchronous function's own rules: a refused one rejects
// before anything is collected.
template <auto Collect>
napi_value start_collection(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    CallThreads* threads = threads_of(env, info);
    if (threads == nullptr) {
      return nullptr;
    }
    if constexpr (std::is_invocable_v<decltype(Collect), uint32_t>) {
      const node::Result<uint32_t> pid = node::read_process_id_argument(env, info);
      if (!pid.ok()) {
        return rejected_promise(env, pid.error());
      }
      const uint32_t id = pid.value();
      return run_on_module_thread(
          env, *threads, [id] { return Collect(id); }, kConvert);
    } else {
      return run_on_module_thread(
          env, *threads, [] { return Collect(); }, kConvert);
    }
  });
}

struct Export {
  const char* name;
  napi_callback callback;
};

// In the order of the synchronous module's exports.
constexpr Export kExports[] = {
#define NORVANE_PROMISE_ROW(js_name, native_name, collect_form, async_step) \
  {#js_name, start_collection<node::async_step>},
    NORVANE_FUNCTIONS(NORVANE_PROMISE_ROW)
#undef NORVANE_PROMISE_ROW
};

}  // namespace

void register_async(napi_env env, napi_value exports) {
  const node::NapiHost& api = node::napi();
  CallThreads* threads = CallThreads::create(env);
  if (threads == nullptr) {
    return;
  }
  napi_value promises = nullptr;
  napi_status status = api.napi_create_object(env, &promises);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create napi Object"));
    return;
  }
  for (const Export& row : kExports) {
    napi_value function = nullptr;
    status = api.napi_create_function(env, row.name, std::char_traits<char>::length(row.name),
                                      row.callback, threads, &function);
    if (status == napi_ok) {
      status = api.napi_set_named_property(env, promises, row.name, function);
    }
    if (status != napi_ok) {
      node::raise(env,
                  node::node_api_error(status, std::string("Failed to define `") + row.name + "`"));
    }
  }
  status = api.napi_set_named_property(env, exports, "promises", promises);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to set export `promises`"));
  }
}

}  // namespace norvane::ext

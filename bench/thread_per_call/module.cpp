// A bench-only addon: the nine functions' asynchronous forms as the extension made them before
// windowed calls waited on a timer, each whole collect step (the window slept through) on a
// thread of its own (thread_per_call.h), as the object `promises` of its exports:
// each returns a Promise of exactly the record the synchronous function returns, collected on a
// thread of the module's own (native_call.h) and converted on the calling thread by the same
// steps (functions/collected.h), so names, order, kinds and errors are the synchronous ones.
#include <string>
#include <type_traits>

#include "arguments.h"
#include "functions/collected.h"
#include "functions/functions.h"
#include "napi_host.h"
#include "thread_per_call.h"

namespace norvane::bench_thread_per_call {
namespace {

CallThreads* threads_of(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (node::napi().napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) != napi_ok) {
    return nullptr;
  }
  return static_cast<CallThreads*>(data);
}

const auto kConvert = [](napi_env env, const auto& form) { return node::convert_form(env, form); };

// Collect is the function's collect step; getProcessInfo's takes the process id, whose argument
// is read, and refused, here on the calling thread by the synchronous function's own rules: a
// refused one rejects before anything is collected.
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
  {#js_name, start_collection<node::collect_form>},
    NORVANE_FUNCTIONS(NORVANE_PROMISE_ROW)
#undef NORVANE_PROMISE_ROW
};

}  // namespace

napi_value register_module(napi_env env, napi_value exports) {
  const node::NapiHost& api = node::napi();
  if (!node::napi().extension_complete) {
    return exports;
  }
  CallThreads* threads = CallThreads::create(env);
  if (threads == nullptr) {
    return exports;
  }
  napi_value promises = nullptr;
  napi_status status = api.napi_create_object(env, &promises);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create napi Object"));
    return exports;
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
  return exports;
}

}  // namespace norvane::bench_thread_per_call

extern "C" __declspec(dllexport) napi_value NAPI_CDECL
    napi_register_module_v1(napi_env env, napi_value exports) {
  return norvane::bench_thread_per_call::register_module(env, exports);
}

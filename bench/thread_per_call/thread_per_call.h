#pragma once
// The extension's call threads as they were before windowed calls waited on a timer: a thread
// per call in flight (up to 64), which sleeps through the call's window. Kept here, and only
// here, so that bench/promises.js can compare the two in one run; never shipped.
// Calls that run on the module's own threads and settle a Promise on the JavaScript thread,
// through a Node-API thread-safe function: neither libuv's four-thread pool (which the program's
// file, DNS and compression work share) nor a V8 isolate. A call that mostly sleeps through a
// measuring window costs a thread that sleeps, and a quick call never waits behind it.
//
//   CallThreads* threads = CallThreads::create(env);   // once per environment, at registration
//   return run_on_module_thread(env, *threads,
//       [] { return collect_something(); },              // module thread; no Node-API
//       [](napi_env env, const Something& s) { return convert(env, s); });  // JavaScript thread
//
// The work's value (or the std::exception it threw, as a GenericFailure) is kept until the
// JavaScript thread converts it: the Promise resolves with the converted value, or rejects with
// what node::raise would have thrown (a pending exception first, otherwise an Error whose `code`
// is the status name).
//
// Lifetime. Each environment (the main thread, every worker) has its own threads, started when
// calls need them and ending after a while without calls. A call in flight keeps its event loop
// alive, as a timer does, and nothing else does. When the environment is torn down with calls
// in flight, their Promises are dropped: a call waiting for a thread never starts, and a running
// one finishes its work and throws the value away without touching the environment. Every
// thread holds a reference to this module's DLL, so a worker that loaded it and ended cannot
// unload the code under a running thread. process.exit() does not wait for them: they are plain
// native threads, which the process's exit ends.
#include <js_native_api_types.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "error.h"

namespace norvane::bench_thread_per_call {

// One call's two halves.
class NativeCall {
 public:
  virtual ~NativeCall() = default;
  // On a module thread: no Node-API here.
  virtual void run() noexcept = 0;
  // On the JavaScript thread, after run: the value to resolve with, or the error to reject with.
  virtual node::Result<napi_value> settle(napi_env env) = 0;
};

class CallThreads {
 public:
  // The threads of one environment, closed by a cleanup hook of that environment; null, with the
  // error raised, when the hook cannot be added. Owned by the environment: never deleted by the
  // caller.
  static CallThreads* create(napi_env env);

  // Starts the call and returns its Promise; null with the error raised when no Promise could
  // be made. A call that cannot be started rejects its Promise.
  napi_value start(napi_env env, std::unique_ptr<NativeCall> call);

  struct Pool;

 private:
  explicit CallThreads(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  static void close(void* self);

  std::shared_ptr<Pool> pool_;
};

// A Promise rejected with what node::raise would throw for `error` (for arguments refused on the
// calling thread, before any work starts); null with the error raised when none could be made.
napi_value rejected_promise(napi_env env, const node::NodeApiError& error);

template <typename Work, typename Convert>
class WorkCall final : public NativeCall {
 public:
  using Value = std::invoke_result_t<Work&>;

  WorkCall(Work work, Convert convert) : work_(std::move(work)), convert_(std::move(convert)) {}

  void run() noexcept override {
    try {
      value_.emplace(work_());
    } catch (const std::exception& e) {
      // As guarded() reports it for the synchronous call (out of memory while collecting).
      error_ = node::NodeApiError{node::NodeApiStatus::GenericFailure, e.what()};
    }
  }

  node::Result<napi_value> settle(napi_env env) override {
    if (error_) {
      return *error_;
    }
    return convert_(env, *value_);
  }

 private:
  Work work_;
  Convert convert_;
  std::optional<Value> value_;
  std::optional<node::NodeApiError> error_;
};

template <typename Work, typename Convert>
napi_value run_on_module_thread(napi_env env, CallThreads& threads, Work work, Convert convert) {
  return threads.start(
      env, std::make_unique<WorkCall<Work, Convert>>(std::move(work), std::move(convert)));
}

}  // namespace norvane::bench_thread_per_call

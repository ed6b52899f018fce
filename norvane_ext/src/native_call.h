#pragma once
// Calls that run on the module's own threads and settle a Promise on the JavaScript thread,
// through a Node-API thread-safe function: neither libuv's four-thread pool (which the program's
// file, DNS and compression work share) nor a V8 isolate.
//
//   CallThreads* threads = CallThreads::create(env);   // once per environment, at registration
//   return run_on_module_thread(env, *threads,
//       [] { return collect_something(); },              // module thread; no Node-API
//       [](napi_env env, const Something& s) { return convert(env, s); });  // JavaScript thread
//
// A work that returns a FirstReading (common/windowed.h) is measured over a window: the threads
// take its first reading, the pool's timer holds it through the window without a thread, and
// whichever thread is free then takes the second. So calls' windows overlap, and a few threads
// serve any number of calls in flight; a quick call waits only for readings, never for a window.
//
// The work's value (or the std::exception it threw, as a GenericFailure) is kept until the
// JavaScript thread converts it: the Promise resolves with the converted value, or rejects with
// what node::raise would have thrown (a pending exception first, otherwise an Error whose `code`
// is the status name).
//
// Lifetime. Each environment (the main thread, every worker) has its own threads, started when
// calls need them and ending after a while without calls, and its own thread-safe function,
// referenced while calls are in flight: a call in flight keeps its event loop alive, as a timer
// does, and nothing else does. When the environment is torn down with calls in flight, their
// Promises are dropped: a call waiting for a thread or in its window never goes on, and a running
// one finishes its reading and throws the value away without touching the environment. Every
// thread holds a reference to this module's DLL, so a worker that loaded it and ended cannot
// unload the code under a running thread; the timer is no object of the system's, so no
// callback of this DLL can run on a thread that holds no such reference. process.exit() does
// not wait for them: they are plain native threads, which the process's exit ends.
#include <js_native_api_types.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/windowed.h"
#include "error.h"

namespace norvane::ext {

// One call's two halves.
class NativeCall {
 public:
  virtual ~NativeCall() = default;
  // On a module thread, no Node-API here: the work's next step. Returns how long to wait before
  // the step after it (a window), or zero when the work is done.
  virtual std::chrono::nanoseconds run() noexcept = 0;
  // On the JavaScript thread, after run: the value to resolve with, or the error to reject with.
  virtual node::Result<napi_value> settle(napi_env env) = 0;
};

class CallThreads {
 public:
  // The threads of one environment, closed by a cleanup hook of that environment; null, with the
  // error raised, when the hook or the thread-safe function cannot be made. Owned by the
  // environment: never deleted by the caller.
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

// The record a work gives: its value, or for a work measured over a window its second step's.
template <typename Step>
struct RecordOf {
  using type = Step;
  static constexpr bool windowed = false;
};
template <typename Record>
struct RecordOf<FirstReading<Record>> {
  using type = Record;
  static constexpr bool windowed = true;
};

template <typename Work, typename Convert>
class WorkCall final : public NativeCall {
 public:
  using Step = std::invoke_result_t<Work&>;
  using Value = typename RecordOf<Step>::type;

  WorkCall(Work work, Convert convert) : work_(std::move(work)), convert_(std::move(convert)) {}

  std::chrono::nanoseconds run() noexcept override {
    try {
      if constexpr (RecordOf<Step>::windowed) {
        if (!rest_) {
          Step first = work_();
          rest_ = std::move(first.rest);
          if (first.window > std::chrono::nanoseconds::zero()) {
            return first.window;
          }
        }
        value_.emplace(rest_->take());
      } else {
        value_.emplace(work_());
      }
    } catch (const std::exception& e) {
      // As guarded() reports it for the synchronous call (out of memory while collecting).
      error_ = node::NodeApiError{node::NodeApiStatus::GenericFailure, e.what()};
    }
    if constexpr (RecordOf<Step>::windowed) {
      rest_.reset();  // its handles and queries go back here, on the module thread
    }
    return std::chrono::nanoseconds::zero();
  }

  node::Result<napi_value> settle(napi_env env) override {
    if (error_) {
      return *error_;
    }
    return convert_(env, *value_);
  }

 private:
  struct NoRest {};
  using Rest =
      std::conditional_t<RecordOf<Step>::windowed, std::unique_ptr<SecondReading<Value>>, NoRest>;

  Work work_;
  Convert convert_;
  Rest rest_;
  std::optional<Value> value_;
  std::optional<node::NodeApiError> error_;
};

template <typename Work, typename Convert>
napi_value run_on_module_thread(napi_env env, CallThreads& threads, Work work, Convert convert) {
  return threads.start(
      env, std::make_unique<WorkCall<Work, Convert>>(std::move(work), std::move(convert)));
}

}  // namespace norvane::ext

#pragma once
// The native side of one monitor: the previous reading, the module's own sampling thread (for
// sample() and the watch loop; never libuv's pool), and the thread-safe function through which
// that thread hands samples to the JavaScript thread. Windows only.
//
// Lifetime. The object is shared by the JavaScript wrapper (released by its finalizer) and the
// thread-safe function (released by its finalizer, after its last queued call), so a sample still
// on its way after close() or collection finds the object alive. While a Promise is pending or a
// watch loop runs, the wrapper is held by a strong reference, so it cannot be collected with
// work outstanding. At environment teardown the cleanup hook stops and joins the thread first.
#include <js_native_api_types.h>
#include <node_api_types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>  // std::lock_guard, std::unique_lock over win::SrwMutex
#include <optional>
#include <string>
#include <thread>

#include "error.h"
#include "monitor/reading.h"
#include "monitor/reading_collector.h"
#include "monitor/sample.h"
#include "common/win_sync.h"

namespace norvane::ext {

class NativeMonitor {
 public:
  // Takes the baseline reading and creates the thread-safe function; the failure otherwise.
  static node::Result<std::shared_ptr<NativeMonitor>> create(napi_env env);
  ~NativeMonitor();
  NativeMonitor(const NativeMonitor&) = delete;
  NativeMonitor& operator=(const NativeMonitor&) = delete;

  bool closed() const { return closed_; }

  // A sample against the previous reading, on the calling thread.
  monitor::Sample sample_now();

  // Queues a sample for the sampling thread; the Promise settles on the JavaScript thread.
  node::Result<napi_value> sample_async(napi_env env, napi_value wrapper);

  // Starts the watch loop: a sample every `interval_ms`, handed to `callback(error, sample)`.
  std::optional<node::NodeApiError> start_watch(napi_env env, napi_value wrapper,
                                                int64_t interval_ms, napi_value callback);
  // Ends the loop; samples of it still queued are dropped. Nothing when none runs.
  void stop_watch(napi_env env);
  // Whether the loop keeps the event loop alive: while someone waits for its next sample.
  void keep_alive(napi_env env, bool alive);
  bool watching() const { return watch_callback_ != nullptr; }

  // Stops the thread, rejects the samples it had not taken yet, releases the thread-safe
  // function. Later calls are refused by the caller.
  void close(napi_env env);

  // The wrapper was collected (or the environment is going away).
  void wrapper_gone(napi_env env);

 private:
  struct Delivery;
  NativeMonitor() = default;

  void ensure_thread();
  void run();
  void post(std::unique_ptr<Delivery> delivery);  // sampling thread, under mutex_
  std::deque<napi_deferred> stop_thread();        // the jobs it had not taken
  void deliver(napi_env env, Delivery& delivery);
  void update_holds(napi_env env, napi_value wrapper);
  void release_function(napi_threadsafe_function_release_mode mode);

  static void call_js(napi_env env, napi_value js_callback, void* context, void* data);
  static void function_finalized(napi_env env, void* data, void* hint);
  static void environment_cleanup(void* arg);

  napi_env env_ = nullptr;
  napi_threadsafe_function function_ = nullptr;
  bool function_released_ = false;
  bool function_referenced_ = false;
  bool hook_added_ = false;
  bool hook_ran_ = false;

  // JavaScript thread only.
  bool closed_ = false;
  uint32_t pending_ = 0;               // Promises not yet settled
  napi_ref hold_ = nullptr;            // strong reference to the wrapper while work is outstanding
  napi_ref watch_callback_ = nullptr;  // the running loop's callback
  uint64_t watch_generation_ = 0;      // the running loop; deliveries of an older one are dropped
  bool watch_alive_ = false;

  // Shared with the sampling thread, under mutex_.
  win::SrwMutex mutex_;
  win::SrwConditionVariable wake_;
  std::deque<napi_deferred> jobs_;
  bool stopping_ = false;
  bool loop_running_ = false;
  uint64_t loop_generation_ = 0;
  std::chrono::steady_clock::duration interval_{};
  std::chrono::steady_clock::time_point next_tick_{};
  std::thread thread_;

  // The readings, taken by either thread: one at a time.
  win::SrwMutex reading_mutex_;
  monitor::ReadingCollector collector_;
  std::optional<monitor::Reading> previous_;
};

}  // namespace norvane::ext

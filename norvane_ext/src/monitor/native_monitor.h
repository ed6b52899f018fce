#pragma once
// The native side of one monitor: the previous reading, the module's own sampling thread (for
// sample() and the watch loop; never libuv's pool), and the thread-safe function through which
// that thread hands samples to the JavaScript thread. Windows only.
//
// Lifetime. The object is shared by the JavaScript wrapper (released by its finalizer) and the
// thread-safe function (released by its finalizer, after its last queued call), so a sample still
// on its way after close() or collection finds the object alive. While a Promise is pending the
// wrapper is held by a strong reference, so it cannot be collected with work outstanding. A watch
// loop's callback is held weakly except while a next() waits for it: an iterator nobody holds
// any more is collected with its callback (and its monitor, if that is gone too), and the loop
// stops at its next sample, or with the wrapper. At environment teardown the cleanup hook stops
// and joins the thread first.
//
// Start-up. The baseline reading is the sampling thread's first work, not the constructor's: it
// opens NVML, whose initialisation can take seconds with a real driver, and the JavaScript thread
// must not wait for that. A reading asked for before the baseline is there waits for it.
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
#include "monitor/sample_parts.h"
#include "common/win_sync.h"

namespace norvane::ext {

class NativeMonitor {
 public:
  // Creates the thread-safe function and starts the sampling thread, which takes the baseline
  // reading of `parts` (and every later reading: of those parts only); the failure otherwise.
  static node::Result<std::shared_ptr<NativeMonitor>> create(napi_env env,
                                                             monitor::SampleParts parts);
  ~NativeMonitor();
  NativeMonitor(const NativeMonitor&) = delete;
  NativeMonitor& operator=(const NativeMonitor&) = delete;

  bool closed() const { return closed_; }

  // A sample against the previous reading, on the calling thread. It waits for the baseline,
  // and a first sample until it covers monitor::kFirstSampleLeastNs.
  monitor::Sample sample_now();

  // Queues a sample for the sampling thread; the Promise settles on the JavaScript thread.
  node::Result<napi_value> sample_async(napi_env env, napi_value wrapper);

  // Starts the watch loop: a sample every `interval_ms`, handed to `callback(error, sample)`. The
  // callback is held weakly (keep_alive holds it while someone waits).

  std::optional<node::NodeApiError> start_watch(napi_env env, napi_value wrapper,
                                                int64_t interval_ms, napi_value callback);
  // Ends the loop; samples of it still queued are dropped. Nothing when none runs.
  void stop_watch(napi_env env);
  // Whether the loop keeps the event loop, and its callback, alive: while someone waits for its
  // next sample.
  void keep_alive(napi_env env, bool alive);
  bool watching() const { return watch_callback_ != nullptr; }

  // Stops the thread, rejects the samples it had not taken yet, releases the thread-safe
  // function. Later calls are refused by the caller.
  void close(napi_env env);

  // The wrapper was collected (or the environment is going away).
  void wrapper_gone(napi_env env);

 private:
  struct Delivery;
  // A sample of the watch loop (or why there is none) on its way to the JavaScript thread.
  struct WatchSample {
    uint64_t generation = 0;  // the loop it belongs to
    std::optional<monitor::Sample> sample;
    std::string failure;
  };
  explicit NativeMonitor(monitor::SampleParts parts) : collector_(parts) {}

  void ensure_thread();
  void run();
  void take_baseline();  // sampling thread, first
  void wait_first_interval(int64_t baseline_ns);
  void post(std::unique_ptr<Delivery> delivery);  // sampling thread, under mutex_
  void queue_watch_sample(WatchSample sample);    // sampling thread, under mutex_
  std::deque<napi_deferred> stop_thread();        // the jobs it had not taken
  void deliver(napi_env env, Delivery& delivery);
  bool deliver_watch_sample(napi_env env, WatchSample& sample);  // false: stop the batch
  void drop_watch_callback(napi_env env);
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
  napi_ref watch_callback_ = nullptr;  // the running loop's callback, weak
  napi_ref watch_callback_hold_ = nullptr;  // strong, while a next() waits
  uint64_t watch_generation_ = 0;  // the running loop; deliveries of an older one are dropped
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
  // The loop's samples not yet handed to the JavaScript thread, oldest first, at most
  // kWatchQueued: a JavaScript thread that does not run for a while finds the newest ones, and
  // this queue does not grow with the time it stood still. One thread-safe call at a time
  // carries them all.
  std::deque<WatchSample> watch_queue_;
  bool watch_drain_posted_ = false;
  win::SrwConditionVariable first_wait_;  // a first sample's wait, cut short by stop_thread
  std::thread thread_;

  // The readings, taken by either thread: one at a time, and none before the baseline.
  win::SrwMutex reading_mutex_;
  win::SrwConditionVariable baseline_taken_;
  bool baseline_abandoned_ = false;  // the thread stopped before it took one
  bool first_sample_due_ = true;     // the previous reading is the baseline
  monitor::ReadingCollector collector_;
  std::optional<monitor::Reading> previous_;
};

}  // namespace norvane::ext

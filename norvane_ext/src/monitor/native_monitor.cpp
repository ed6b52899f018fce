#include "monitor/native_monitor.h"

#include <exception>
#include <utility>

#include "common/win_time.h"
#include "monitor/monitor_errors.h"
#include "monitor/sample_compute.h"
#include "monitor/sample_form.h"
#include "napi_host.h"

namespace norvane::ext {

// What the sampling thread hands to the JavaScript thread: a sample (or why there is none) for a
// Promise, or, without a Promise, word that the watch loop's queue has samples.
struct NativeMonitor::Delivery {
  napi_deferred deferred = nullptr;  // a Promise's; null for the watch loop's queue
  std::optional<monitor::Sample> sample;
  std::string failure;
};

namespace {

// The watch loop's samples kept for a JavaScript thread that has not taken them yet: as many as
// monitor.js keeps for a consumer that has not asked for them, so that a JavaScript thread that
// stood still finds the same newest samples as a consumer that did.
constexpr size_t kWatchQueued = 16;

std::string failure_text(const std::exception& e) {
  return std::string("norvane could not take a reading: ") + e.what();
}

}  // namespace

node::Result<std::shared_ptr<NativeMonitor>> NativeMonitor::create(napi_env env,
                                                                   monitor::SampleParts parts) {
  std::shared_ptr<NativeMonitor> monitor(new NativeMonitor(parts));
  monitor->env_ = env;
  napi_value name = nullptr;
  napi_status status =
      node::napi().napi_create_string_utf8(env, "norvane.monitor", kNullTerminated, &name);
  if (status != napi_ok) {
    return node::node_api_error(status, "Failed to name the monitor's thread-safe function");
  }
  // The function's finalizer owns the second share of the monitor.
  auto* share = new std::shared_ptr<NativeMonitor>(monitor);
  status = node::napi().napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, share,
                                                        function_finalized, monitor.get(), call_js,
                                                        &monitor->function_);
  if (status != napi_ok) {
    delete share;
    return node::node_api_error(status, "Failed to create the monitor's thread-safe function");
  }
  // Referenced only while someone waits for it (update_holds).
  node::napi().napi_unref_threadsafe_function(env, monitor->function_);
  // Added after the function, so that it runs before the function's own teardown (hooks run in
  // reverse order): the thread is stopped and joined while the function still takes calls.
  status = node::napi().napi_add_env_cleanup_hook(env, environment_cleanup, monitor.get());
  if (status != napi_ok) {
    monitor->release_function(napi_tsfn_abort);
    return node::node_api_error(status, "Failed to register the monitor's cleanup");
  }
  monitor->hook_added_ = true;
  monitor->ensure_thread();  // its first work is the baseline
  return monitor;
}

NativeMonitor::~NativeMonitor() {
  stop_thread();
  if (hook_added_ && !hook_ran_) {
    node::napi().napi_remove_env_cleanup_hook(env_, environment_cleanup, this);
  }
}

monitor::Sample NativeMonitor::sample_now() {
  std::unique_lock<win::SrwMutex> lock(reading_mutex_);
  while (!previous_ && !baseline_abandoned_) {
    baseline_taken_.wait(lock);
  }
  if (previous_ && first_sample_due_) {
    wait_first_interval(previous_->monotonic_ns);
  }
  monitor::Reading reading = collector_.take();
  monitor::Sample sample = monitor::sample_from(previous_ ? &*previous_ : nullptr, reading);
  previous_ = std::move(reading);
  first_sample_due_ = false;
  return sample;
}

void NativeMonitor::take_baseline() {
  const std::lock_guard<win::SrwMutex> lock(reading_mutex_);
  bool stopping = false;
  {
    const std::lock_guard<win::SrwMutex> state(mutex_);
    stopping = stopping_;
  }
  if (stopping) {
    baseline_abandoned_ = true;
  } else {
    try {
      previous_ = collector_.take();
    } catch (const std::exception&) {
      // The first sample then has no older reading: figures without usage or rates, as a
      // failed baseline leaves nothing to compare with.
      baseline_abandoned_ = true;
    }
  }
  baseline_taken_.notify_all();
}

// Under reading_mutex_ (the lock order is reading_mutex_, then mutex_).
void NativeMonitor::wait_first_interval(int64_t baseline_ns) {
  std::unique_lock<win::SrwMutex> lock(mutex_);
  for (int64_t wait = monitor::first_sample_wait_ns(baseline_ns, read_monotonic_ns());
       wait > 0 && !stopping_;
       wait = monitor::first_sample_wait_ns(baseline_ns, read_monotonic_ns())) {
    first_wait_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait));
  }
}

void NativeMonitor::ensure_thread() {
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { run(); });
  }
}

void NativeMonitor::run() {
  using Clock = std::chrono::steady_clock;
  take_baseline();
  std::unique_lock<win::SrwMutex> lock(mutex_);
  while (!stopping_) {
    if (!jobs_.empty() || (loop_running_ && Clock::now() >= next_tick_)) {
      auto delivery = std::make_unique<Delivery>();
      uint64_t generation = 0;
      if (!jobs_.empty()) {
        delivery->deferred = jobs_.front();
        jobs_.pop_front();
      } else {
        generation = loop_generation_;
        // Fixed rate; a loop that fell behind (a slow reading, a suspended machine) starts
        // afresh from now instead of firing the missed ticks at once.
        const Clock::time_point now = Clock::now();
        next_tick_ += interval_;
        if (next_tick_ <= now) {
          next_tick_ = now + interval_;
        }
      }
      lock.unlock();
      try {
        delivery->sample = sample_now();
      } catch (const std::exception& e) {
        delivery->failure = failure_text(e);
      }
      lock.lock();
      if (delivery->deferred != nullptr) {
        post(std::move(delivery));
      } else if (loop_running_ && generation == loop_generation_) {
        queue_watch_sample(
            WatchSample{generation, std::move(delivery->sample), std::move(delivery->failure)});
      }
      continue;
    }
    if (loop_running_) {
      wake_.wait_until(lock, next_tick_);
    } else {
      wake_.wait(lock);
    }
  }
}

void NativeMonitor::post(std::unique_ptr<Delivery> delivery) {
  // The function is released only after this thread has been joined, so it is valid here. At
  // teardown it may refuse (closing): the delivery is dropped with it.
  if (node::napi().napi_call_threadsafe_function(function_, delivery.get(),
                                                 napi_tsfn_nonblocking) == napi_ok) {
    delivery.release();  // owned by call_js now
  }
}

void NativeMonitor::queue_watch_sample(WatchSample sample) {
  watch_queue_.push_back(std::move(sample));
  if (watch_queue_.size() > kWatchQueued) {
    watch_queue_.pop_front();
  }
  if (!watch_drain_posted_) {
    // The flag is set before the call: the JavaScript thread clears it under mutex_ when it takes
    // the queue, which this thread holds until the call has been made.
    watch_drain_posted_ = true;
    post(std::make_unique<Delivery>());
  }
}

std::deque<napi_deferred> NativeMonitor::stop_thread() {
  std::deque<napi_deferred> left;
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    stopping_ = true;
    loop_running_ = false;
    left.swap(jobs_);
    watch_queue_.clear();
  }
  wake_.notify_all();
  first_wait_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
  return left;
}

node::Result<napi_value> NativeMonitor::sample_async(napi_env env, napi_value wrapper) {
  ensure_thread();
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  const napi_status status = node::napi().napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    return node::node_api_error(status, "Failed to create a Promise");
  }
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    jobs_.push_back(deferred);
  }
  wake_.notify_one();
  ++pending_;
  update_holds(env, wrapper);
  return promise;
}

std::optional<node::NodeApiError> NativeMonitor::start_watch(napi_env env, napi_value wrapper,
                                                             int64_t interval_ms,
                                                             napi_value callback) {
  ensure_thread();
  napi_ref reference = nullptr;
  // Weak: the iterator holds its callback, and keep_alive holds it while a next() waits.
  const napi_status status = node::napi().napi_create_reference(env, callback, 0, &reference);
  if (status != napi_ok) {
    return node::node_api_error(status, "Failed to keep the watch callback");
  }
  stop_watch(env);
  watch_callback_ = reference;
  watch_alive_ = false;
  ++watch_generation_;
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    loop_running_ = true;
    loop_generation_ = watch_generation_;
    interval_ = std::chrono::milliseconds(interval_ms);
    next_tick_ = std::chrono::steady_clock::now() + interval_;
  }
  wake_.notify_one();
  update_holds(env, wrapper);
  return std::nullopt;
}

void NativeMonitor::stop_watch(napi_env env) {
  if (watch_callback_ == nullptr) {
    return;
  }
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    loop_running_ = false;
  }
  wake_.notify_one();
  drop_watch_callback(env);
  watch_alive_ = false;
  update_holds(env, nullptr);
}

void NativeMonitor::drop_watch_callback(napi_env env) {
  if (watch_callback_hold_ != nullptr) {
    node::napi().napi_delete_reference(env, watch_callback_hold_);
    watch_callback_hold_ = nullptr;
  }
  if (watch_callback_ != nullptr) {
    node::napi().napi_delete_reference(env, watch_callback_);
    watch_callback_ = nullptr;
  }
}

void NativeMonitor::keep_alive(napi_env env, bool alive) {
  if (watch_callback_ == nullptr) {
    return;
  }
  watch_alive_ = alive;
  if (alive && watch_callback_hold_ == nullptr) {
    napi_value callback = nullptr;
    if (node::napi().napi_get_reference_value(env, watch_callback_, &callback) == napi_ok &&
        callback != nullptr) {
      node::napi().napi_create_reference(env, callback, 1, &watch_callback_hold_);
    }
  } else if (!alive && watch_callback_hold_ != nullptr) {
    node::napi().napi_delete_reference(env, watch_callback_hold_);
    watch_callback_hold_ = nullptr;
  }
  update_holds(env, nullptr);
}

void NativeMonitor::update_holds(napi_env env, napi_value wrapper) {
  const bool busy = pending_ > 0 || (watch_callback_ != nullptr && watch_alive_);
  if (!function_released_ && busy != function_referenced_) {
    if (busy) {
      node::napi().napi_ref_threadsafe_function(env, function_);
    } else {
      node::napi().napi_unref_threadsafe_function(env, function_);
    }
    function_referenced_ = busy;
  }
  const bool hold = pending_ > 0;
  if (hold && hold_ == nullptr && wrapper != nullptr) {
    node::napi().napi_create_reference(env, wrapper, 1, &hold_);
  } else if (!hold && hold_ != nullptr) {
    node::napi().napi_delete_reference(env, hold_);
    hold_ = nullptr;
  }
}

void NativeMonitor::release_function(napi_threadsafe_function_release_mode mode) {
  if (!function_released_) {
    function_released_ = true;
    node::napi().napi_release_threadsafe_function(function_, mode);
  }
}

void NativeMonitor::close(napi_env env) {
  if (closed_) {
    return;
  }
  closed_ = true;
  const std::deque<napi_deferred> left = stop_thread();
  {
    // NVML unloaded now, not when the collector of the wrapper happens to run.
    const std::lock_guard<win::SrwMutex> lock(reading_mutex_);
    collector_.release();
  }
  for (napi_deferred deferred : left) {
    napi_value error = closed_error(env);
    if (error != nullptr) {
      node::napi().napi_reject_deferred(env, deferred, error);
    }
    --pending_;
  }
  stop_watch(env);
  update_holds(env, nullptr);
  // Samples already on their way still settle their Promises: released, not aborted.
  release_function(napi_tsfn_release);
}

void NativeMonitor::wrapper_gone(napi_env env) {
  if (hook_ran_) {
    return;  // the environment is going away; the cleanup did the rest
  }
  closed_ = true;
  stop_thread();
  {
    // Its reading threads and NVML go now, not when the thread-safe function's last share does.
    const std::lock_guard<win::SrwMutex> lock(reading_mutex_);
    collector_.release();
  }
  drop_watch_callback(env);
  if (hold_ != nullptr) {
    node::napi().napi_delete_reference(env, hold_);
    hold_ = nullptr;
  }
  release_function(napi_tsfn_release);
}

void NativeMonitor::deliver(napi_env env, Delivery& delivery) {
  if (delivery.deferred != nullptr) {
    --pending_;
    napi_value value = nullptr;
    bool resolved = false;
    if (delivery.sample) {
      const node::Result<napi_value> made = sample_value(env, *delivery.sample);
      if (made.ok()) {
        value = made.value();
        resolved = true;
      } else {
        value = node::error_value(env, made.error());
      }
    } else {
      value = failure_error(env, delivery.failure);
    }
    if (value != nullptr) {
      if (resolved) {
        node::napi().napi_resolve_deferred(env, delivery.deferred, value);
      } else {
        node::napi().napi_reject_deferred(env, delivery.deferred, value);
      }
    }
    update_holds(env, nullptr);
    return;
  }
  std::deque<WatchSample> samples;
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    samples.swap(watch_queue_);
    watch_drain_posted_ = false;
  }
  for (WatchSample& sample : samples) {
    if (!deliver_watch_sample(env, sample)) {
      break;
    }
  }
}

bool NativeMonitor::deliver_watch_sample(napi_env env, WatchSample& sample) {
  // Checked for each sample: a callback may end its loop, or end it and start another.
  if (watch_callback_ == nullptr || sample.generation != watch_generation_) {
    return true;  // a sample of a loop that has ended
  }
  napi_value callback = nullptr;
  napi_value undefined = nullptr;
  if (node::napi().napi_get_reference_value(env, watch_callback_, &callback) != napi_ok ||
      node::napi().napi_get_undefined(env, &undefined) != napi_ok) {
    return true;
  }
  if (callback == nullptr) {
    stop_watch(env);  // collected with its iterator: nobody will read this loop again
    return true;
  }
  napi_value argv[2] = {undefined, undefined};
  if (sample.sample) {
    const node::Result<napi_value> made = sample_value(env, *sample.sample);
    if (made.ok()) {
      argv[1] = made.value();
    } else {
      argv[0] = node::error_value(env, made.error());
    }
  } else {
    argv[0] = failure_error(env, sample.failure);
  }
  if (argv[0] == nullptr) {
    argv[0] = undefined;
  }
  napi_value ignored = nullptr;
  // An exception the callback throws stays pending and is reported by Node as uncaught once this
  // call returns; the samples after it in this batch are dropped (a call with an exception
  // pending would fail anyway), and the next batch delivers again.
  return node::napi().napi_call_function(env, undefined, callback, 2, argv, &ignored) == napi_ok;
}

void NativeMonitor::call_js(napi_env env, napi_value /*js_callback*/, void* context, void* data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  if (env == nullptr || context == nullptr) {
    return;  // the function is being torn down: nothing left to settle
  }
  static_cast<NativeMonitor*>(context)->deliver(env, *delivery);
}

void NativeMonitor::function_finalized(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<std::shared_ptr<NativeMonitor>*>(data);
}

void NativeMonitor::environment_cleanup(void* arg) {
  auto* self = static_cast<NativeMonitor*>(arg);
  self->hook_ran_ = true;
  self->closed_ = true;
  self->stop_thread();  // its unsettled Promises go with the environment
  self->release_function(napi_tsfn_abort);
}

}  // namespace norvane::ext

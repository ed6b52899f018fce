#include "monitor/native_monitor.h"

#include <exception>
#include <utility>

#include "monitor/monitor_errors.h"
#include "monitor/sample_compute.h"
#include "monitor/sample_form.h"
#include "napi_host.h"

namespace norvane::ext {

// What the sampling thread hands to the JavaScript thread: a sample (or why there is none) for a
// Promise or for a watch loop.
struct NativeMonitor::Delivery {
  napi_deferred deferred = nullptr;  // a Promise's; null for the watch loop
  uint64_t generation = 0;           // the watch loop it belongs to
  std::optional<monitor::Sample> sample;
  std::string failure;
};

namespace {

std::string failure_text(const std::exception& e) {
  return std::string("norvane could not take a reading: ") + e.what();
}

}  // namespace

node::Result<std::shared_ptr<NativeMonitor>> NativeMonitor::create(napi_env env) {
  std::shared_ptr<NativeMonitor> monitor(new NativeMonitor());
  monitor->env_ = env;
  monitor->previous_ = monitor->collector_.take();  // the baseline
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
  return monitor;
}

NativeMonitor::~NativeMonitor() {
  stop_thread();
  if (hook_added_ && !hook_ran_) {
    node::napi().napi_remove_env_cleanup_hook(env_, environment_cleanup, this);
  }
}

monitor::Sample NativeMonitor::sample_now() {
  const std::lock_guard<win::SrwMutex> lock(reading_mutex_);
  monitor::Reading reading = collector_.take();
  monitor::Sample sample = monitor::sample_from(previous_ ? &*previous_ : nullptr, reading);
  previous_ = std::move(reading);
  return sample;
}

void NativeMonitor::ensure_thread() {
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { run(); });
  }
}

void NativeMonitor::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<win::SrwMutex> lock(mutex_);
  while (!stopping_) {
    if (!jobs_.empty() || (loop_running_ && Clock::now() >= next_tick_)) {
      auto delivery = std::make_unique<Delivery>();
      if (!jobs_.empty()) {
        delivery->deferred = jobs_.front();
        jobs_.pop_front();
      } else {
        delivery->generation = loop_generation_;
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
      const bool wanted = delivery->deferred != nullptr ||
                          (loop_running_ && delivery->generation == loop_generation_);
      if (wanted) {
        post(std::move(delivery));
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

std::deque<napi_deferred> NativeMonitor::stop_thread() {
  std::deque<napi_deferred> left;
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    stopping_ = true;
    loop_running_ = false;
    left.swap(jobs_);
  }
  wake_.notify_all();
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
  const napi_status status = node::napi().napi_create_reference(env, callback, 1, &reference);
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
  node::napi().napi_delete_reference(env, watch_callback_);
  watch_callback_ = nullptr;
  watch_alive_ = false;
  update_holds(env, nullptr);
}

void NativeMonitor::keep_alive(napi_env env, bool alive) {
  watch_alive_ = alive;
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
  for (napi_deferred deferred : stop_thread()) {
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
  if (watch_callback_ != nullptr) {
    node::napi().napi_delete_reference(env, watch_callback_);
    watch_callback_ = nullptr;
  }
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
  if (watch_callback_ == nullptr || delivery.generation != watch_generation_) {
    return;  // a sample of a loop that has ended
  }
  napi_value callback = nullptr;
  napi_value undefined = nullptr;
  if (node::napi().napi_get_reference_value(env, watch_callback_, &callback) != napi_ok ||
      callback == nullptr || node::napi().napi_get_undefined(env, &undefined) != napi_ok) {
    return;
  }
  napi_value argv[2] = {undefined, undefined};
  if (delivery.sample) {
    const node::Result<napi_value> made = sample_value(env, *delivery.sample);
    if (made.ok()) {
      argv[1] = made.value();
    } else {
      argv[0] = node::error_value(env, made.error());
    }
  } else {
    argv[0] = failure_error(env, delivery.failure);
  }
  if (argv[0] == nullptr) {
    argv[0] = undefined;
  }
  napi_value ignored = nullptr;
  // An exception the callback throws stays pending and is reported by Node as uncaught.
  node::napi().napi_call_function(env, undefined, callback, 2, argv, &ignored);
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

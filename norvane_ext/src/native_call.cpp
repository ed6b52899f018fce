#include "native_call.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/win_resources.h"
#include "common/win_sync.h"
#include "napi_host.h"

namespace norvane::ext {
namespace {

using Clock = std::chrono::steady_clock;

// A thread without a call for this long ends; the next call starts a new one. Long enough that
// a program polling every few seconds keeps its threads, short enough that a burst of calls
// leaves nothing behind for long.
constexpr std::chrono::seconds kIdle{10};

// At most this many threads per environment. No call holds one through a window, so a thread
// is busy only while it reads the system; the readings mostly wait for the system (under Wine,
// for its one server process), so more threads hardly read faster, and each costs about 1 MB
// while it lives (under Wine; 4 threads made the first Promise.all of nine add 5 MB, 2 threads
// 2.7-3.0 MB). Two: a slow reading in progress (a WMI query, the volume list) still leaves a
// thread for a quick call beside it.
constexpr size_t kMaxThreads = 2;

// Reserved, not committed: the collectors need little stack.
constexpr SIZE_T kStackReserve = 1 << 20;

// One call in flight.
struct Pending {
  std::unique_ptr<NativeCall> call;
  napi_deferred deferred = nullptr;
  Pending* next = nullptr;  // in the list of finished calls
};

using Owned = std::unique_ptr<Pending>;

// Finished calls, handed from the module's threads to the JavaScript thread without a lock that
// the JavaScript thread would wait for: threads push, the JavaScript thread takes the whole list.
class FinishedCalls {
 public:
  FinishedCalls() = default;
  FinishedCalls(const FinishedCalls&) = delete;
  FinishedCalls& operator=(const FinishedCalls&) = delete;
  ~FinishedCalls() { take(); }

  // True when the list was empty, so that whoever pushed first signals the JavaScript thread.
  bool push(Owned pending) {
    Pending* node = pending.release();
    node->next = head_.load(std::memory_order_relaxed);
    while (!head_.compare_exchange_weak(node->next, node, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    return node->next == nullptr;
  }

  // Every call finished so far, the earliest first.
  std::vector<Owned> take() {
    Pending* node = head_.exchange(nullptr, std::memory_order_acquire);
    std::vector<Owned> calls;
    for (; node != nullptr; node = node->next) {
      calls.emplace_back(node);
    }
    return {std::make_move_iterator(calls.rbegin()), std::make_move_iterator(calls.rend())};
  }

 private:
  std::atomic<Pending*> head_{nullptr};
};

}  // namespace

// Shared by the environment, its threads and its thread-safe function, so that it outlives
// whichever ends last.
struct CallThreads::Pool : std::enable_shared_from_this<Pool> {
  // Guards the queue, the timer and the counts; `wake` tells a waiting thread that a call was
  // queued, that the earliest window changed, or that the pool closed.
  win::SrwMutex lock;
  win::SrwConditionVariable wake;
  std::deque<Owned> queue;                        // calls waiting for a thread
  std::multimap<Clock::time_point, Owned> timer;  // calls in their window, by its end
  size_t threads = 0;
  size_t idle = 0;  // threads waiting for a call
  bool closed = false;
  // Calls waiting for the JavaScript thread, which takes them all at each call of the function.
  FinishedCalls done;
  // The environment's thread-safe function, and whether it still exists. Node-API deletes it
  // when the environment is torn down, calling its finalizer just before, which clears the flag
  // under `gate`; threads call it only under `gate` while the flag is set, and only when `done`
  // was empty. A lock of its own, which the JavaScript thread takes only in the finalizer, so
  // that settling a call never waits for a thread that is handing over another.
  win::SrwMutex gate;
  napi_threadsafe_function tsfn = nullptr;
  bool tsfn_alive = false;
  // Calls started and not yet settled; the JavaScript thread's alone. The function is
  // referenced while it is above 0, so that calls in flight keep the event loop alive.
  size_t in_flight = 0;
};

namespace {

using Pool = CallThreads::Pool;
using Locked = std::lock_guard<win::SrwMutex>;

void reject_with(napi_env env, napi_deferred deferred, const node::NodeApiError& error) {
  const node::NapiHost& ext = node::napi();
  napi_value value = node::error_value(env, error);
  if (value == nullptr) {
    ext.napi_get_undefined(env, &value);
  }
  ext.napi_reject_deferred(env, deferred, value);
}

// On the JavaScript thread: converts the outcome and settles the Promise.
void settle(napi_env env, Pending& pending) {
  node::Result<napi_value> outcome = node::NodeApiError{};
  try {
    outcome = pending.call->settle(env);
  } catch (const std::exception& e) {
    outcome = node::NodeApiError{node::NodeApiStatus::GenericFailure, e.what()};
  }
  if (outcome.ok()) {
    node::napi().napi_resolve_deferred(env, pending.deferred, outcome.value());
  } else {
    reject_with(env, pending.deferred, outcome.error());
  }
}

// The thread-safe function's callback, on the JavaScript thread: settles every finished call.
// With no environment when the environment is being torn down (the Promises go with it).
void NAPI_CDECL call_js(napi_env env, napi_value /*js_callback*/, void* context, void* /*data*/) {
  if (env == nullptr || context == nullptr) {
    return;
  }
  Pool& pool = **static_cast<std::shared_ptr<Pool>*>(context);
  for (Owned& pending : pool.done.take()) {
    settle(env, *pending);
    pending.reset();
    if (--pool.in_flight == 0) {
      node::napi().napi_unref_threadsafe_function(env, pool.tsfn);
    }
  }
}

// The thread-safe function's finalizer, on the JavaScript thread: from now on the function is
// gone. `data` is the function's own share of the pool.
void NAPI_CDECL tsfn_finalized(napi_env /*env*/, void* data, void* /*hint*/) {
  auto* share = static_cast<std::shared_ptr<Pool>*>(data);
  {
    const Locked gate((*share)->gate);
    (*share)->tsfn_alive = false;
  }
  delete share;
}

DWORD WINAPI thread_main(void* argument);

struct ThreadStart {
  std::shared_ptr<Pool> pool;
  HMODULE module = nullptr;  // this DLL, referenced for the thread's life
};

// With the pool locked: one more thread, or false when Windows would not start one.
bool add_thread(Pool& pool) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&thread_main), &module)) {
    return false;
  }
  // The caller holds a share (the environment's or its own thread's), so this cannot fail.
  auto* start = new (std::nothrow) ThreadStart{pool.shared_from_this(), module};
  if (start == nullptr) {
    FreeLibrary(module);
    return false;
  }
  const win::UniqueHandle thread(CreateThread(nullptr, kStackReserve, thread_main, start,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  ++pool.threads;
  return true;
}

// With the pool locked, after calls were queued: a new thread while every thread is busy, or
// true when a waiting thread is to be woken for them (once the lock is given up, so that it does
// not wake only to wait for the lock). A waiting thread that was woken for an earlier call still
// counts as waiting until it runs, so the calls queued beyond the waiting threads are the ones
// that need a new thread; each thread that takes a call with more behind it calls this again.
bool staff(Pool& pool) {
  if (pool.queue.size() > pool.idle && pool.threads < kMaxThreads && add_thread(pool)) {
    return false;
  }
  return pool.idle > 0;
}

// With the pool locked: the calls whose window has ended go to the front of the queue, earliest
// first, ahead of calls not begun (theirs is the older start).
void release_due(Pool& pool, Clock::time_point now) {
  const auto end = pool.timer.upper_bound(now);
  for (auto it = end; it != pool.timer.begin();) {
    --it;
    pool.queue.push_front(std::move(it->second));
  }
  pool.timer.erase(pool.timer.begin(), end);
}

// With the pool locked, after a step that left a window: the call waits for its end. Returns the
// call when it is to be dropped (the pool closed), so that its readings are released without the
// lock.
Owned into_window(Pool& pool, Owned pending, Clock::time_point end) {
  if (pool.closed) {
    return pending;
  }
  const bool earliest = pool.timer.empty() || end < pool.timer.begin()->first;
  pool.timer.emplace(end, std::move(pending));
  // A waiting thread may be waiting for a later end, or for no end at all.
  if (earliest && pool.idle > 0) {
    pool.wake.notify_one();
  }
  return nullptr;
}

// Without the pool's lock, after a call's last step: to the JavaScript thread, or dropped here
// when the environment is gone.
void hand_over(Pool& pool, Owned pending) {
  const Locked gate(pool.gate);
  if (!pool.tsfn_alive) {
    return;
  }
  if (pool.done.push(std::move(pending))) {
    // No queue limit, so this never blocks. napi_closing: the environment is going away, and
    // what is finished goes with the pool.
    node::napi().napi_call_threadsafe_function(pool.tsfn, nullptr, napi_tsfn_nonblocking);
  }
}

// A thread's life: calls from the queue and, as their windows end, from the timer, until the pool
// closes or no call comes for kIdle. A waiting thread wakes for a queued call or at the end of
// the earliest window; no thread ends while a call is in its window.
void serve(Pool& pool) {
  std::unique_lock<win::SrwMutex> held(pool.lock);
  Clock::time_point idle_since = Clock::now();
  for (;;) {
    release_due(pool, Clock::now());
    if (!pool.queue.empty()) {
      Owned pending = std::move(pool.queue.front());
      pool.queue.pop_front();
      const bool wake = !pool.queue.empty() && staff(pool);
      held.unlock();  // the step runs without the pool's lock
      if (wake) {
        pool.wake.notify_one();
      }
      const std::chrono::nanoseconds window = pending->call->run();
      if (window > std::chrono::nanoseconds::zero()) {
        // The window counts from the end of the first reading, as the synchronous call's sleep.
        const Clock::time_point end = Clock::now() + window;
        held.lock();
        Owned dropped = into_window(pool, std::move(pending), end);
        if (dropped) {
          held.unlock();
          dropped.reset();
          held.lock();
        }
      } else {
        hand_over(pool, std::move(pending));
        held.lock();
      }
      idle_since = Clock::now();
      continue;
    }
    if (pool.closed) {
      break;
    }
    Clock::time_point until;
    if (!pool.timer.empty()) {
      until = pool.timer.begin()->first;
    } else if (Clock::now() - idle_since >= kIdle) {
      break;
    } else {
      until = idle_since + kIdle;
    }
    ++pool.idle;
    pool.wake.wait_until(held, until);
    --pool.idle;
  }
  --pool.threads;
}

DWORD WINAPI thread_main(void* argument) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    module = start->module;
    serve(*start->pool);
  }
  // Every object of this thread is gone: the module may now be unloaded under it.
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

CallThreads* CallThreads::create(napi_env env) {
  const node::NapiHost& ext = node::napi();
  auto pool = std::make_shared<Pool>();
  static constexpr char kResourceName[] = "norvane";
  napi_value resource_name = nullptr;
  napi_status status =
      ext.napi_create_string_utf8(env, kResourceName, sizeof kResourceName - 1, &resource_name);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create a string"));
    return nullptr;
  }
  auto* share = new std::shared_ptr<Pool>(pool);
  status = ext.napi_create_threadsafe_function(env, nullptr, nullptr, resource_name, 0, 1, share,
                                               tsfn_finalized, share, call_js, &pool->tsfn);
  if (status != napi_ok) {
    delete share;
    node::raise(env, node::node_api_error(status, "Failed to create a thread-safe function"));
    return nullptr;
  }
  pool->tsfn_alive = true;
  // Referenced only while calls are in flight.
  ext.napi_unref_threadsafe_function(env, pool->tsfn);
  auto* threads = new CallThreads(std::move(pool));
  status = ext.napi_add_env_cleanup_hook(env, &CallThreads::close, threads);
  if (status != napi_ok) {
    delete threads;
    node::raise(env, node::node_api_error(status, "Failed to add an environment cleanup hook"));
    return nullptr;
  }
  return threads;
}

// The environment's cleanup hook: no call starts any more, waiting threads end, running ones
// end after their step. The calls still queued or in their window are dropped with their
// Promises, their readings released here.
void CallThreads::close(void* self) {
  auto* threads = static_cast<CallThreads*>(self);
  std::deque<Owned> queued;
  std::multimap<Clock::time_point, Owned> windows;
  {
    const Locked held(threads->pool_->lock);
    threads->pool_->closed = true;
    queued.swap(threads->pool_->queue);
    windows.swap(threads->pool_->timer);
    threads->pool_->wake.notify_all();
  }
  threads->pool_->done.take();
  delete threads;
}

napi_value CallThreads::start(napi_env env, std::unique_ptr<NativeCall> call) {
  const node::NapiHost& ext = node::napi();
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  const napi_status status = ext.napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create a Promise"));
    return nullptr;
  }
  auto pending = std::make_unique<Pending>();
  pending->call = std::move(call);
  pending->deferred = deferred;
  Pool& pool = *pool_;
  bool wake = false;
  {
    const Locked held(pool.lock);
    if (!pool.closed) {
      pool.queue.push_back(std::move(pending));
      wake = staff(pool);
      if (pool.threads == 0) {
        // No thread exists and none could be started: the call cannot run.
        pending = std::move(pool.queue.back());
        pool.queue.pop_back();
      }
    }
  }
  if (wake) {
    pool.wake.notify_one();
  }
  if (pending) {
    reject_with(env, deferred,
                node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                   "Failed to start a thread for the call"});
    return promise;
  }
  if (pool.in_flight++ == 0) {
    ext.napi_ref_threadsafe_function(env, pool.tsfn);
  }
  return promise;
}

napi_value rejected_promise(napi_env env, const node::NodeApiError& error) {
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  const napi_status status = node::napi().napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create a Promise"));
    return nullptr;
  }
  reject_with(env, deferred, error);
  return promise;
}

}  // namespace norvane::ext

#include "thread_per_call.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "common/win_resources.h"
#include "common/win_sync.h"
#include "napi_host.h"

namespace norvane::bench_thread_per_call {
namespace {

// A thread without a call for this long ends; the next call starts a new one. Long enough that
// a program polling every few seconds keeps its threads, short enough that a burst of calls
// leaves nothing behind for long.
constexpr std::chrono::seconds kIdle{10};

// Beyond this many calls in flight at once, further calls wait for a thread. The calls mostly
// sleep (a measuring window, a WMI answer), so the number does not follow the processor count;
// it only bounds what a runaway caller can start.
constexpr size_t kMaxThreads = 64;

// Reserved, not committed: the collectors need little stack.
constexpr SIZE_T kStackReserve = 1 << 20;

// One call in flight.
struct Pending {
  std::unique_ptr<NativeCall> call;
  napi_deferred deferred = nullptr;
  napi_threadsafe_function tsfn = nullptr;
  // Whether tsfn still exists. Node-API deletes a thread-safe function when its environment is
  // torn down, whoever still holds it, and calls its finalizer just before: the finalizer clears
  // this under the gate, and the thread calls the function only under the gate while it is set.
  win::SrwMutex gate;
  bool tsfn_alive = true;
};

}  // namespace

// Shared by the environment and its threads, so that it outlives whichever ends last.
struct CallThreads::Pool {
  // Guards everything below; `wake` tells a waiting thread that a call was queued or the pool
  // closed.
  win::SrwMutex lock;
  win::SrwConditionVariable wake;
  std::deque<std::shared_ptr<Pending>> queue;
  size_t threads = 0;
  size_t idle = 0;  // threads waiting for a call
  bool closed = false;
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

// The thread-safe function's callback, on the JavaScript thread; with no environment when the
// environment is being torn down and the queue is emptied (the Promise goes with it).
void NAPI_CDECL call_js(napi_env env, napi_value /*js_callback*/, void* /*context*/, void* data) {
  if (env == nullptr || data == nullptr) {
    return;
  }
  settle(env, *static_cast<Pending*>(data));
}

// The thread-safe function's finalizer, on the JavaScript thread: from now on the function is
// gone. `data` holds the function's own share of the call.
void NAPI_CDECL tsfn_finalized(napi_env /*env*/, void* data, void* /*hint*/) {
  auto* share = static_cast<std::shared_ptr<Pending>*>(data);
  {
    const Locked gate((*share)->gate);
    (*share)->tsfn_alive = false;
  }
  delete share;
}

// On the module thread: runs the call and hands it to the JavaScript thread, unless the
// environment is gone, in which case the outcome is dropped here.
void run_call(Pending& pending) {
  pending.call->run();
  const node::NapiHost& ext = node::napi();
  const Locked gate(pending.gate);
  if (!pending.tsfn_alive) {
    return;
  }
  // No queue limit, so this never blocks. napi_closing: the environment is going away, and the
  // call has given the function up already.
  if (ext.napi_call_threadsafe_function(pending.tsfn, &pending, napi_tsfn_nonblocking) == napi_ok) {
    ext.napi_release_threadsafe_function(pending.tsfn, napi_tsfn_release);
  }
}

// A thread's life: calls from the queue until the pool closes or no call comes for kIdle.
void serve(Pool& pool) {
  std::unique_lock<win::SrwMutex> held(pool.lock);
  for (;;) {
    if (!pool.queue.empty()) {
      std::shared_ptr<Pending> pending = std::move(pool.queue.front());
      pool.queue.pop_front();
      held.unlock();  // the call runs without the pool's lock
      run_call(*pending);
      pending.reset();
      held.lock();
      continue;
    }
    if (pool.closed) {
      break;
    }
    ++pool.idle;
    const bool called =
        pool.wake.wait_until(held, std::chrono::steady_clock::now() + kIdle,
                             [&pool] { return !pool.queue.empty() || pool.closed; });
    --pool.idle;
    if (!called) {
      break;
    }
  }
  --pool.threads;
}

struct ThreadStart {
  std::shared_ptr<Pool> pool;
  HMODULE module = nullptr;  // this DLL, referenced for the thread's life
};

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

// With the pool locked: one more thread, or false when Windows would not start one.
bool add_thread(const std::shared_ptr<Pool>& pool) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&thread_main), &module)) {
    return false;
  }
  auto* start = new (std::nothrow) ThreadStart{pool, module};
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
  ++pool->threads;
  return true;
}

// Queues the call for a thread: a waiting one, or a new one while every thread is busy. False
// when the call cannot run (the pool is closed, or no thread exists and none can be started).
bool submit(const std::shared_ptr<Pool>& pool, std::shared_ptr<Pending> pending) {
  const Locked held(pool->lock);
  if (pool->closed) {
    return false;
  }
  pool->queue.push_back(std::move(pending));
  // A waiting thread that was woken for an earlier call still counts as waiting until it runs,
  // so the calls queued beyond the waiting threads are the ones that need a new thread.
  if (pool->queue.size() > pool->idle && pool->threads < kMaxThreads && add_thread(pool)) {
    return true;
  }
  if (pool->idle > 0) {
    pool->wake.notify_one();
    return true;
  }
  if (pool->threads > 0) {
    return true;  // the next thread to finish takes it
  }
  pool->queue.pop_back();
  return false;
}

}  // namespace

CallThreads* CallThreads::create(napi_env env) {
  auto* threads = new CallThreads(std::make_shared<Pool>());
  const napi_status status =
      node::napi().napi_add_env_cleanup_hook(env, &CallThreads::close, threads);
  if (status != napi_ok) {
    delete threads;
    node::raise(env, node::node_api_error(status, "Failed to add an environment cleanup hook"));
    return nullptr;
  }
  return threads;
}

// The environment's cleanup hook: no call starts any more, waiting threads end, running ones
// end after their call. The calls still queued are dropped with their Promises.
void CallThreads::close(void* self) {
  auto* threads = static_cast<CallThreads*>(self);
  std::deque<std::shared_ptr<Pending>> dropped;
  {
    const Locked held(threads->pool_->lock);
    threads->pool_->closed = true;
    dropped.swap(threads->pool_->queue);
    threads->pool_->wake.notify_all();
  }
  delete threads;
}

napi_value CallThreads::start(napi_env env, std::unique_ptr<NativeCall> call) {
  const node::NapiHost& ext = node::napi();
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  napi_status status = ext.napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to create a Promise"));
    return nullptr;
  }
  auto pending = std::make_shared<Pending>();
  pending->call = std::move(call);
  pending->deferred = deferred;

  static constexpr char kResourceName[] = "norvane";
  napi_value resource_name = nullptr;
  status = node::napi().napi_create_string_utf8(env, kResourceName, sizeof kResourceName - 1,
                                                &resource_name);
  if (status != napi_ok) {
    reject_with(env, deferred, node::node_api_error(status, "Failed to create a Promise"));
    return promise;
  }
  auto* share = new std::shared_ptr<Pending>(pending);
  status = ext.napi_create_threadsafe_function(env, nullptr, nullptr, resource_name, 0, 1, share,
                                               tsfn_finalized, nullptr, call_js, &pending->tsfn);
  if (status != napi_ok) {
    delete share;
    reject_with(env, deferred,
                node::node_api_error(status, "Failed to create a thread-safe function"));
    return promise;
  }
  if (!submit(pool_, pending)) {
    // The function is given up here instead of by a thread; its finalizer drops its share.
    ext.napi_release_threadsafe_function(pending->tsfn, napi_tsfn_release);
    reject_with(env, deferred,
                node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                   "Failed to start a thread for the call"});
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

}  // namespace norvane::bench_thread_per_call

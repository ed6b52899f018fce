#pragma once
// A mutex and a condition variable over Windows' slim reader/writer lock and condition variable,
// with the standard lock interface (std::lock_guard, std::unique_lock): the one lock idiom of the
// core and of both bindings. The MinGW thread library behind std::mutex and
// std::condition_variable creates a kernel wait object the first time two threads meet on the
// lock, at a moment nobody can foresee, and keeps it for the lock's life: a count of the
// process's handles reads that as one more handle some time after a monitor starts. These hold
// no handle at all, so the handles a monitor holds are the same from its first sample on. Both
// need no constructor code, so a lock at namespace scope is ready before any thread can reach it.
// Windows only.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <mutex>

namespace norvane::win {

class SrwMutex {
 public:
  constexpr SrwMutex() = default;
  SrwMutex(const SrwMutex&) = delete;
  SrwMutex& operator=(const SrwMutex&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native_handle() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// Waits may end early (a spurious wake-up, or a time-out rounded to milliseconds): callers check
// their condition in a loop, as with std::condition_variable.
class SrwConditionVariable {
 public:
  constexpr SrwConditionVariable() = default;
  SrwConditionVariable(const SrwConditionVariable&) = delete;
  SrwConditionVariable& operator=(const SrwConditionVariable&) = delete;

  void notify_one() { WakeConditionVariable(&variable_); }
  void notify_all() { WakeAllConditionVariable(&variable_); }

  void wait(std::unique_lock<SrwMutex>& lock) {
    SleepConditionVariableSRW(&variable_, lock.mutex()->native_handle(), INFINITE, 0);
  }

  template <class Clock, class Duration>
  void wait_until(std::unique_lock<SrwMutex>& lock,
                  const std::chrono::time_point<Clock, Duration>& until) {
    const auto left = until - Clock::now();
    if (left <= left.zero()) {
      return;
    }
    // Rounded up, so that a wait does not end just before its time and spin; INFINITE is kept
    // for waits without an end.
    const int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const DWORD timeout =
        ms >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    SleepConditionVariableSRW(&variable_, lock.mutex()->native_handle(), timeout, 0);
  }

  // Waits until `ready()` holds or `until` has passed, and says whether it holds, as
  // std::condition_variable's form with a predicate does.
  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::unique_lock<SrwMutex>& lock,
                  const std::chrono::time_point<Clock, Duration>& until, Predicate ready) {
    while (!ready()) {
      if (Clock::now() >= until) {
        return false;
      }
      wait_until(lock, until);
    }
    return true;
  }

 private:
  CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};

}  // namespace norvane::win

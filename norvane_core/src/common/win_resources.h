#pragma once
// RAII owners for the Win32 resources the readers open. Each closes on every path, so a reader
// can return early from any failing call without a cleanup block. Windows only.
#include <windows.h>
#include <winsvc.h>  // left out of windows.h by WIN32_LEAN_AND_MEAN

#include <utility>

namespace norvane::win {

// An owner of a value that has one "empty" state and one release function.
template <typename T, typename Traits>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T value) : value_(value) {}
  ~Unique() { reset(); }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, Traits::empty())) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, Traits::empty());
    }
    return *this;
  }

  T get() const { return value_; }
  bool valid() const { return Traits::valid(value_); }
  explicit operator bool() const { return valid(); }
  // For out-parameters of creating calls; releases what was held first.
  T* receive() {
    reset();
    return &value_;
  }
  // Gives up ownership without releasing, for callers that release themselves and need the
  // outcome of the release call.
  T release() { return std::exchange(value_, Traits::empty()); }
  void reset() {
    if (Traits::valid(value_)) {
      Traits::release(value_);
    }
    value_ = Traits::empty();
  }

 private:
  T value_ = Traits::empty();
};

struct HandleTraits {
  static HANDLE empty() { return nullptr; }
  // Toolhelp snapshots and a few others report failure as INVALID_HANDLE_VALUE, not null.
  static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void release(HANDLE h) { CloseHandle(h); }
};
using UniqueHandle = Unique<HANDLE, HandleTraits>;

struct RegKeyTraits {
  static HKEY empty() { return nullptr; }
  static bool valid(HKEY k) { return k != nullptr; }
  static void release(HKEY k) { RegCloseKey(k); }
};
using RegKey = Unique<HKEY, RegKeyTraits>;

struct ServiceHandleTraits {
  static SC_HANDLE empty() { return nullptr; }
  static bool valid(SC_HANDLE h) { return h != nullptr; }
  static void release(SC_HANDLE h) { CloseServiceHandle(h); }
};
using ServiceHandle = Unique<SC_HANDLE, ServiceHandleTraits>;

struct LibraryTraits {
  static HMODULE empty() { return nullptr; }
  static bool valid(HMODULE m) { return m != nullptr; }
  static void release(HMODULE m) { FreeLibrary(m); }
};
using Library = Unique<HMODULE, LibraryTraits>;

// Switches the critical-error message boxes off for the calling thread while it lives (a missing
// medium or a broken DLL must never make Windows ask the user something), keeping the thread's
// other error-mode flags, and puts the previous mode back.
class CriticalErrorDialogsOff {
 public:
  CriticalErrorDialogsOff()
      : changed_(SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous_) !=
                 FALSE) {}
  ~CriticalErrorDialogsOff() {
    if (changed_) {
      SetThreadErrorMode(previous_, nullptr);
    }
  }
  CriticalErrorDialogsOff(const CriticalErrorDialogsOff&) = delete;
  CriticalErrorDialogsOff& operator=(const CriticalErrorDialogsOff&) = delete;

 private:
  DWORD previous_ = 0;
  bool changed_;
};

// GetProcAddress hands out a generic function pointer; the caller names the real signature.
// The detour through void(*)() is the documented way to convert between function pointer types
// without a cast-function-type warning.
template <typename Fn>
Fn proc_address(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace norvane::win

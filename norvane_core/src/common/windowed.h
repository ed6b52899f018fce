#pragma once
// A collection measured over a window (CPU load, a process's CPU figure, the traffic of the
// interface in use), split at the window: the first reading returns what the second needs and
// how long to wait for it. The synchronous collectors wait by sleeping (across_window); the
// extension's asynchronous forms wait on the module's timer instead, so that no thread is held
// for the window, and both take exactly the same readings.
//
//   FirstReading<CpuInfo> first = read_cpu_info_first();   // the baseline
//   ... at least first.window later ...
//   CpuInfo info = first.rest->take();                      // the second reading and the record
#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/sleep.h"

namespace norvane {

// What remains of a collection after its first reading: the readings it holds (handles, queries,
// counters), released when it is destroyed, taken or not.
template <typename Record>
class SecondReading {
 public:
  virtual ~SecondReading() = default;
  // The second reading and the record. Called once, no sooner than the window after the first.
  virtual Record take() = 0;
};

template <typename Record>
struct FirstReading {
  std::chrono::nanoseconds window{0};  // to wait before take(); 0: at once
  std::unique_ptr<SecondReading<Record>> rest;
};

// Both readings with the window slept between them, on the calling thread.
template <typename Record>
Record across_window(FirstReading<Record> first) {
  sleep_at_least(first.window);
  return first.rest->take();
}

// The same collection with its record passed through `copy` (a binding's copy into the record's
// JavaScript form), so that a binding splits at the very same window.
template <typename Record, typename Copy>
auto mapped(FirstReading<Record> first, Copy copy) {
  using Mapped = std::invoke_result_t<Copy&, Record>;
  class Rest final : public SecondReading<Mapped> {
   public:
    Rest(std::unique_ptr<SecondReading<Record>> inner, Copy copy)
        : inner_(std::move(inner)), copy_(std::move(copy)) {}
    Mapped take() override { return copy_(inner_->take()); }

   private:
    std::unique_ptr<SecondReading<Record>> inner_;
    Copy copy_;
  };
  return FirstReading<Mapped>{first.window,
                              std::make_unique<Rest>(std::move(first.rest), std::move(copy))};
}

}  // namespace norvane

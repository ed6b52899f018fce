#pragma once
// The threads on which one monitor's readings run at once. Under Wine (and for most queries on
// Windows too) a reading spends its time waiting for answers: for the wineserver, woken on
// another processor, or the kernel. The process snapshot, the memory figures, the interface
// table and the disk requests wait side by side instead of one after another, so a reading costs
// about its slowest query rather than their sum. The threads start at the first reading, wait for
// the next one between readings, and end with the crew. Windows only.
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "common/win_sync.h"
#include "monitor/reading_source.h"

namespace norvane::monitor {

class ReadingCrew : public ReadingRunner {
 public:
  // At most `helpers` threads beside the caller's.
  explicit ReadingCrew(size_t helpers);
  ~ReadingCrew() override;
  ReadingCrew(const ReadingCrew&) = delete;
  ReadingCrew& operator=(const ReadingCrew&) = delete;

  void run_all(const std::vector<std::function<void()>>& mine,
               const std::vector<std::function<void()>>& movable) override;

 private:
  void work();
  // Takes and runs the round's movable jobs until none is left; under mutex_ on entry and exit.
  void take_jobs(std::unique_lock<win::SrwMutex>& lock);

  size_t helpers_;
  win::SrwMutex mutex_;
  win::SrwConditionVariable wake_;
  win::SrwConditionVariable done_;
  const std::vector<std::function<void()>>* jobs_ = nullptr;  // the round's movable jobs
  size_t next_ = 0;                                           // the next job to take
  size_t running_ = 0;                                        // jobs taken and not yet ended
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace norvane::monitor

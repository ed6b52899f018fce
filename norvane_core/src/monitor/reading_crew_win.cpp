#include "monitor/reading_crew_win.h"

#include <algorithm>
#include <mutex>

namespace norvane::monitor {

ReadingCrew::ReadingCrew(size_t helpers) : helpers_(helpers) {}

ReadingCrew::~ReadingCrew() {
  {
    const std::lock_guard<win::SrwMutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void ReadingCrew::take_jobs(std::unique_lock<win::SrwMutex>& lock) {
  while (jobs_ != nullptr && next_ < jobs_->size()) {
    const std::function<void()>& job = (*jobs_)[next_++];
    ++running_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) {
      failure_ = failure;
    }
    --running_;
  }
  if (running_ == 0) {
    done_.notify_all();
  }
}

void ReadingCrew::work() {
  std::unique_lock<win::SrwMutex> lock(mutex_);
  while (!stopping_) {
    if (jobs_ != nullptr && next_ < jobs_->size()) {
      take_jobs(lock);
      continue;
    }
    wake_.wait(lock);
  }
}

void ReadingCrew::run_all(const std::vector<std::function<void()>>& mine,
                          const std::vector<std::function<void()>>& movable) {
  // As many threads as the movable jobs need beside the caller's, made at the first reading that
  // needs them and kept. A caller with nothing of its own takes a movable job itself, so that a
  // reading of one query wakes no thread at all.
  const size_t others = mine.empty() && !movable.empty() ? movable.size() - 1 : movable.size();
  const size_t wanted = std::min(helpers_, others);
  std::unique_lock<win::SrwMutex> lock(mutex_);
  while (threads_.size() < wanted) {
    threads_.emplace_back([this] { work(); });
  }
  jobs_ = &movable;
  next_ = 0;
  failure_ = nullptr;
  lock.unlock();
  wake_.notify_all();
  std::exception_ptr failure;
  for (const std::function<void()>& job : mine) {
    try {
      job();
    } catch (...) {
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  lock.lock();
  take_jobs(lock);
  while (running_ > 0) {
    done_.wait(lock);
  }
  jobs_ = nullptr;
  if (!failure) {
    failure = failure_;
  }
  failure_ = nullptr;
  lock.unlock();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace norvane::monitor

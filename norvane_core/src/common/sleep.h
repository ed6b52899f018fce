#pragma once
#include <chrono>

namespace norvane {

// Blocks the calling thread for at least `duration` on the steady clock. The platform's thread
// sleep can wake a timer tick early, and the collectors that measure over a window (CPU load,
// process CPU figure, network traffic) must cover the whole window, so the rest is slept again.
// It also wakes late, so the last stretch is waited by yielding the processor instead.
void sleep_at_least(std::chrono::nanoseconds duration);

}  // namespace norvane

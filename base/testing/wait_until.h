// Waiting in tests for what other threads or programs do: the condition is
// polled, and the limit only bounds a test that would otherwise hang, so the
// wait itself is never what is tested.
#pragma once

#include <chrono>
#include <thread>

namespace base::testing {

// Polls `done` every millisecond until it holds or `limit` has passed;
// whether it held.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace base::testing

#include "base/task_tracker.h"

namespace base {

void TaskTracker::Begin() {
  std::lock_guard lock(mu_);
  ++active_;
}

void TaskTracker::End() {
  std::lock_guard lock(mu_);
  if (--active_ == 0) idle_.notify_all();
}

bool TaskTracker::WaitIdle(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, timeout, [this] { return active_ == 0; });
}

void TaskTracker::WaitIdle() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return active_ == 0; });
}

int TaskTracker::Active() const {
  std::lock_guard lock(mu_);
  return active_;
}

}  // namespace base

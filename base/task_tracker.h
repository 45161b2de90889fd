// Counts tasks that run on threads of their own (detached, or owned by
// something that outlives its caller), so that their owner can wait until
// none is left: at shutdown, or in a test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace base {

class TaskTracker {
 public:
  // Before the task's thread is started.
  void Begin();
  // The task's last act; also when its thread could not be started.
  void End();
  // True once no task is left; false when `timeout` passed first.
  bool WaitIdle(std::chrono::nanoseconds timeout);
  void WaitIdle();
  int Active() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable idle_;
  int active_ = 0;
};

}  // namespace base

#include "base/task_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(TaskTrackerTest, IdleAtOnceWithoutTasks) {
  TaskTracker tracker;
  EXPECT_TRUE(tracker.WaitIdle(0ns));
  EXPECT_EQ(tracker.Active(), 0);
}

TEST(TaskTrackerTest, WaitsForEveryTaskStartedOnItsOwnThread) {
  TaskTracker tracker;
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  constexpr int kTasks = 8;
  for (int i = 0; i < kTasks; ++i) {
    tracker.Begin();
    std::thread([&] {
      while (!release.load()) std::this_thread::yield();
      done.fetch_add(1);
      tracker.End();
    }).detach();
  }
  EXPECT_EQ(tracker.Active(), kTasks);
  EXPECT_FALSE(tracker.WaitIdle(1ms));
  release.store(true);
  tracker.WaitIdle();
  EXPECT_EQ(done.load(), kTasks);
  EXPECT_EQ(tracker.Active(), 0);
}

}  // namespace
}  // namespace base

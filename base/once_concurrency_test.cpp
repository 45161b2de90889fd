#include "base/once.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

constexpr int kThreads = 8;

// Starts kThreads callers at once; each records what it got.
template <typename T, typename Setup>
std::vector<const Result<T>*> CallTogether(OnceResult<T>& once, Setup setup) {
  std::vector<const Result<T>*> got(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = &once.Get(setup);
    });
  }
  for (auto& t : threads) t.join();
  return got;
}

TEST(OnceResultConcurrencyTest, SetUpRunsOnceAndLateCallersWait) {
  OnceResult<int> once;
  std::atomic<int> runs = 0;
  auto got = CallTogether(once, [&]() -> Result<int> {
    ++runs;
    // Slow enough that the other callers arrive while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
  });
  EXPECT_EQ(runs, 1);
  for (const auto* r : got) {
    ASSERT_TRUE(*r);
    EXPECT_EQ(**r, 42);  // nobody saw a half-built result
  }
}

TEST(OnceResultConcurrencyTest, FailedSetUpIsSharedNotRerun) {
  OnceResult<int> once;
  std::atomic<int> runs = 0;
  auto setup = [&]() -> Result<int> {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Fail("no data folder");
  };
  auto got = CallTogether(once, setup);
  auto again = CallTogether(once, setup);
  EXPECT_EQ(runs, 1);
  for (const auto* r : got) {
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().What(), "no data folder");
  }
  EXPECT_EQ(again[0], got[0]);
}

}  // namespace
}  // namespace base

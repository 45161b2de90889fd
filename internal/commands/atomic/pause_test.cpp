#include "internal/commands/atomic/pause.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace atomic {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(PauseTest, DurationsSaturate) {
  EXPECT_EQ(PauseDuration(-1), base::Clock::duration::zero());
  EXPECT_EQ(PauseDuration(0), base::Clock::duration::zero());
  EXPECT_EQ(PauseDuration(1500), std::chrono::milliseconds(1500));
  EXPECT_EQ(PauseDuration(kMax), kMaxPause);
  // Still a time point after now: nothing wrapped around.
  EXPECT_GT(base::Clock::now() + PauseDuration(kMax), base::Clock::now());
}

TEST(PauseTest, SaturatingAdd) {
  EXPECT_EQ(SaturatingAdd(500, 100), 600);
  EXPECT_EQ(SaturatingAdd(kMax - 50, 100), kMax);
  EXPECT_EQ(SaturatingAdd(kMin + 50, -100), kMin);
}

TEST(PauseTest, ContextError) {
  auto ctx = base::Context::Background().WithCancel();
  ctx.Cancel();
  EXPECT_EQ(ContextError(ctx).What(), "context canceled");
  auto late = base::Context::Background().WithTimeout(std::chrono::nanoseconds(0));
  EXPECT_TRUE(ContextError(late).Is(base::ErrorKind::kDeadlineExceeded));
}

}  // namespace
}  // namespace atomic

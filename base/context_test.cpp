/*
 * Exercises cancellation, deadlines, waiting and callback registration, mostly on one thread.
 * Generous margins between the short timeouts and the upper bounds keep the timing checks from
 * depending on a fast machine.
 */
#include "base/context.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/stop_after.h"

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReasonAndPropagation) {
  Context parent = Context::Background().WithCancel();
  Context child = parent.WithCancel();
  // Two levels below the parent, with its own hour-long timer, so ending it with the others shows
  // that cancellation recurses and does not wait for that timer.
  Context grandchild = child.WithTimeout(1h);
  EXPECT_FALSE(grandchild.Done());
  EXPECT_FALSE(grandchild.Err().has_value());

  parent.Cancel();
  for (const Context& c : {parent, child, grandchild}) {
    ASSERT_TRUE(c.Done());
    EXPECT_EQ(c.Err()->What(), "context canceled");
    EXPECT_TRUE(c.Err()->Is(ErrorKind::kCanceled));
  }
  // A child of an ended context starts ended.
  EXPECT_EQ(parent.WithCancel().Err()->What(), "context canceled");
}

TEST(ContextTest, ChildCancelLeavesParentLive) {
  Context parent = Context::Background().WithCancel();
  Context child = parent.WithCancel();
  // The child also removes itself from the parent's map here; nothing travels upwards.
  child.Cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
}

TEST(ContextTest, BackgroundNeverEnds) {
  Context bg;
  // Does nothing, because the background state is not cancellable.
  bg.Cancel();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_TRUE(bg.WaitFor(1ms));
}

TEST(ContextTest, DeadlineFiresWithReason) {
  // Taken before the deadline is computed, so the elapsed time below cannot come out under 30 ms.
  auto start = Clock::now();
  Context ctx = Context::Background().WithTimeout(30ms);
  EXPECT_TRUE(ctx.Deadline().has_value());
  // The 30 ms deadline lies inside the 10 s sleep, so the wait is cut at the deadline and reports
  // false.
  EXPECT_FALSE(ctx.WaitFor(10s));
  EXPECT_GE(Clock::now() - start, 30ms);
  EXPECT_EQ(ctx.Err()->What(), "context deadline exceeded");
  EXPECT_TRUE(ctx.Err()->Is(ErrorKind::kDeadlineExceeded));
}

TEST(ContextTest, ParentDeadlineAppliesToChild) {
  Context parent = Context::Background().WithTimeout(20ms);
  // The later deadline is discarded: the child keeps the parent's 20 ms and gets no timer entry of
  // its own.
  Context child = parent.WithTimeout(1h);
  EXPECT_EQ(child.Deadline(), parent.Deadline());
  child.Wait();
  EXPECT_EQ(child.Err()->What(), "context deadline exceeded");
}

TEST(ContextTest, PastDeadlineEndsAtOnce) {
  // The deadline is already behind now, so WithDeadline ends the context before returning, without
  // using the timer thread.
  Context ctx = Context::Background().WithTimeout(-1s);
  EXPECT_TRUE(ctx.Done());
  EXPECT_EQ(ctx.Err()->What(), "context deadline exceeded");
}

TEST(ContextTest, WaitForWakesOnCancel) {
  Context ctx = Context::Background().WithCancel();
  testing::StopAfter(ctx, 20ms);
  auto start = Clock::now();
  EXPECT_FALSE(ctx.WaitFor(30s));
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_FALSE(ctx.WaitFor(1s));  // ended: returns at once
}

TEST(ContextTest, OnCancelRunsOnceAndCanBeStopped) {
  Context ctx = Context::Background().WithCancel();
  int fired = 0, stopped = 0;
  auto reg = ctx.OnCancel([&] { fired++; });
  auto reg2 = ctx.OnCancel([&] { stopped++; });
  // True means the callback was removed before it started, which is why stopped stays 0 after the
  // cancel.
  EXPECT_TRUE(reg2.Stop());
  ctx.Cancel();
  // The second cancel finds the state ended and returns, so fired stays 1.
  ctx.Cancel();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(stopped, 0);
  EXPECT_FALSE(reg.Stop());  // already ran

  int late = 0;
  // The callback runs inside OnCancel, and the registration returned is empty.
  auto reg3 = ctx.OnCancel([&] { late++; });  // ended already: runs at once
  EXPECT_EQ(late, 1);
}

TEST(ContextTest, DroppedRegistrationNeverRuns) {
  Context ctx = Context::Background().WithCancel();
  bool fired = false;
  {
    // Leaving this block destroys the registration, whose destructor calls Stop before the cancel
    // below.
    auto reg = ctx.OnCancel([&] { fired = true; });
  }
  ctx.Cancel();
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace base

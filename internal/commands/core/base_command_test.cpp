#include "internal/commands/core/base_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace core {
namespace {

using std::chrono::nanoseconds;

TEST(BaseCommandTest, DefaultOperations) {
  BaseCommand cmd("c1", "Tap OK", "click", types::ErrorConfig{"skip", "c9", 4, nanoseconds(7)});
  types::ExecutionContext ctx;

  EXPECT_EQ(cmd.ID(), "c1");
  EXPECT_EQ(cmd.Name(), "Tap OK");
  EXPECT_EQ(cmd.Type(), "click");
  EXPECT_TRUE(cmd.Properties().empty());
  ASSERT_NE(cmd.GetErrorConfig(), nullptr);
  EXPECT_EQ(*cmd.GetErrorConfig(), (types::ErrorConfig{"skip", "c9", 4, nanoseconds(7)}));
  EXPECT_EQ(cmd.String(), "BaseCommand{ID=c1, Name=Tap OK, Type=click}");

  types::ExecutionResult result = cmd.Execute(ctx);
  EXPECT_TRUE(result.Success);
  EXPECT_FALSE(result.Error);
  EXPECT_TRUE(result.Value.IsNull());
  EXPECT_EQ(result.JumpToLabel, "");
  EXPECT_EQ(result.CallSubroutine, "");
  EXPECT_TRUE(cmd.Validate(ctx));
  EXPECT_TRUE(cmd.Cleanup(ctx));
  auto args = cmd.GetInputArguments(ctx);
  ASSERT_TRUE(args);
  EXPECT_TRUE(args->empty());
}

TEST(BaseCommandTest, SharesOneErrorConfig) {
  auto config = std::make_shared<const types::ErrorConfig>();
  BaseCommand cmd("c1", "n", "label", config);
  EXPECT_EQ(cmd.GetErrorConfig(), config);
  EXPECT_EQ(BaseCommand("c", "n", "label", nullptr).GetErrorConfig(), nullptr);
}

// Counts attempts and records every wait.
struct Recorder {
  int attempts = 0;
  int succeedOn = -1;  // attempt number (from 1) that succeeds; -1 for never
  std::vector<nanoseconds> sleeps;

  BaseCommand::Step Step() {
    return [this]() -> base::Status {
      ++attempts;
      if (attempts == succeedOn) return base::Ok();
      return base::Fail(base::Errorf("attempt {} failed", attempts));
    };
  }
  BaseCommand::RetrySleep Sleep() {
    return [this](nanoseconds d) { sleeps.push_back(d); };
  }
};

TEST(ExecuteWithRetryTest, AlwaysFailingStepRunsMaxRetriesPlusOneTimes) {
  BaseCommand cmd("c", "n", "click", types::ErrorConfig{"stop", "", 2, nanoseconds(5)});
  Recorder r;
  auto status = cmd.ExecuteWithRetry(types::ExecutionContext(), r.Step(), r.Sleep());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().What(), "failed after 3 attempts: attempt 3 failed");
  ASSERT_NE(status.error().Cause(), nullptr);
  EXPECT_EQ(status.error().Cause()->What(), "attempt 3 failed");
  EXPECT_EQ(r.attempts, 3);
  // No wait after the last attempt.
  EXPECT_EQ(r.sleeps, (std::vector<nanoseconds>{nanoseconds(5), nanoseconds(5)}));
}

TEST(ExecuteWithRetryTest, StopsAtTheFirstSuccess) {
  BaseCommand cmd("c", "n", "click", types::ErrorConfig{"stop", "", 5, nanoseconds(0)});
  Recorder r;
  r.succeedOn = 2;
  EXPECT_TRUE(cmd.ExecuteWithRetry(types::ExecutionContext(), r.Step(), r.Sleep()));
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.sleeps.size(), 1u);
}

TEST(ExecuteWithRetryTest, AttemptCounts) {
  struct Case {
    std::shared_ptr<const types::ErrorConfig> config;
    int wantAttempts;
    const char* wantError;
  };
  const std::vector<Case> cases = {
      // Absent settings: one retry, no wait.
      {nullptr, 2, "failed after 2 attempts: attempt 2 failed"},
      {std::make_shared<const types::ErrorConfig>(types::ErrorConfig{"stop", "", 0, {}}), 1,
       "failed after 1 attempts: attempt 1 failed"},
      // A negative count still makes one attempt.
      {std::make_shared<const types::ErrorConfig>(types::ErrorConfig{"stop", "", -3, {}}), 1,
       "failed after 1 attempts: attempt 1 failed"},
  };
  for (const Case& c : cases) {
    BaseCommand cmd("c", "n", "click", c.config);
    Recorder r;
    auto status = cmd.ExecuteWithRetry(types::ExecutionContext(), r.Step(), r.Sleep());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().What(), c.wantError);
    EXPECT_EQ(r.attempts, c.wantAttempts);
    for (nanoseconds d : r.sleeps) EXPECT_EQ(d, nanoseconds(0));
  }
}

TEST(ExecuteWithRetryTest, RetriesOnAnEndedContextWithTheRealSleep) {
  BaseCommand cmd("c", "n", "click", types::ErrorConfig{"stop", "", 1, std::chrono::milliseconds(1)});
  base::Context ended = base::Context().WithCancel();
  ended.Cancel();
  Recorder r;
  auto status = cmd.ExecuteWithRetry(types::ExecutionContext(ended), r.Step());
  ASSERT_FALSE(status);
  EXPECT_EQ(r.attempts, 2);
}

}  // namespace
}  // namespace core

/*
 * Checks how options shape an ExecutionResult, which values a fresh ErrorConfig holds, and how an
 * ExecutionContext answers for its subroutines and its run. The context tests rely on copies
 * sharing one cancellation state, and a do-nothing command fills the subroutine map.
 */
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pkg/types/types.h"

namespace types {
namespace {

using namespace std::chrono_literals;

TEST(ExecutionResultTest, OptionsApplyInOrder) {
  ExecutionResult plain = NewExecutionResult();
  EXPECT_TRUE(plain.Success);
  EXPECT_FALSE(plain.Error.has_value());
  EXPECT_TRUE(plain.JumpToLabel.empty());
  EXPECT_TRUE(plain.CallSubroutine.empty());
  EXPECT_TRUE(plain.Value.IsNull());

  // An error does not block later options: the label is still stored, and it is left to the reader
  // of the result to look at Error first.
  ExecutionResult failed = NewExecutionResult(WithError(base::Error("boom")), WithJumpToLabel("x"));
  EXPECT_FALSE(failed.Success);
  // ASSERT rather than EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(failed.Error.has_value());
  EXPECT_EQ(failed.Error->What(), "boom");
  EXPECT_EQ(failed.JumpToLabel, "x");

  // Each option writes only its own fields, so the second label replaces "a" with "b" while the
  // failure set in between survives.
  ExecutionResult later = NewExecutionResult(WithJumpToLabel("a"), WithError(base::Error("e")), WithCallSubroutine("s"),
                                             WithJumpToLabel("b"));
  EXPECT_FALSE(later.Success);
  EXPECT_EQ(later.JumpToLabel, "b");
  EXPECT_EQ(later.CallSubroutine, "s");

  ExecutionResult jump = NewExecutionResult(WithJumpToLabel("loop"));
  EXPECT_TRUE(jump.Success);
  EXPECT_EQ(jump.JumpToLabel, "loop");
}

TEST(ErrorConfigTest, Defaults) {
  ErrorConfig c;
  EXPECT_EQ(c.Action, "stop");
  EXPECT_EQ(c.TargetBlockId, "");
  EXPECT_EQ(c.MaxRetries, 1);
  EXPECT_EQ(c.RetryInterval, 0ns);
}

// The smallest command: enough to put into a subroutine map.
class NopCommand : public Command {
 public:
  base::Status Cleanup(const ExecutionContext&) override { return base::Ok(); }
  ExecutionResult Execute(const ExecutionContext&) override { return NewExecutionResult(); }
  std::shared_ptr<const ErrorConfig> GetErrorConfig() const override { return nullptr; }
  base::Result<InputArgumentMap> GetInputArguments(const ExecutionContext&) override { return InputArgumentMap{}; }
  std::string ID() const override { return "nop"; }
  PropertyMap Properties() const override { return {}; }
  // The constant is a string_view, which converts to std::string only explicitly.
  CommandType Type() const override { return std::string(kCommandLabel); }
  base::Status Validate(const ExecutionContext&) override { return base::Ok(); }
};

TEST(ExecutionContextTest, IsSubroutineExists) {
  ExecutionContext ctx;
  // No map has been set yet, so this covers the null pointer case.
  EXPECT_FALSE(ctx.IsSubroutineExists("sub"));
  ctx.subroutines = std::make_shared<const SubroutineMap>(
      SubroutineMap{{"sub", CommandList{std::make_shared<NopCommand>()}}, {"empty", CommandList{}}});
  EXPECT_TRUE(ctx.IsSubroutineExists("sub"));
  // An entry with no commands still counts: the key decides, not the length of its list.
  EXPECT_TRUE(ctx.IsSubroutineExists("empty"));
  EXPECT_FALSE(ctx.IsSubroutineExists("Sub"));
}

// Taking the base type proves that an ExecutionContext can be passed as a plain context. The ten
// seconds are only an upper limit.
bool WaitThroughPlainContext(const base::Context& ctx) { return ctx.WaitFor(10s); }

TEST(ExecutionContextTest, AnswersForTheRunContext) {
  base::Context run = base::Context::Background().WithCancel();
  ExecutionContext ctx(run);
  // Copied before the cancel, so the checks after it show that the copy follows the run's state
  // instead of a snapshot.
  ExecutionContext copy = ctx;
  EXPECT_FALSE(copy.Done());
  EXPECT_TRUE(copy.Ctx().SameAs(run));
  run.Cancel();
  EXPECT_TRUE(copy.Done());
  ASSERT_TRUE(copy.Err().has_value());
  EXPECT_EQ(copy.Err()->What(), "context canceled");
  EXPECT_FALSE(WaitThroughPlainContext(copy));  // returns at once: the run has ended
}

}  // namespace
}  // namespace types

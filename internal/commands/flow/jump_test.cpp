#include "internal/commands/flow/jump.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/flow/testing/run_fixture.h"
#include "internal/engine/resolver.h"
#include "internal/engine/testing/fake_command.h"

namespace flow {
namespace {

using engine::testing::Plain;
using testing::Raw;
using testing::Reference;
using testing::RunFixture;
using testing::Static;
using ::testing::Contains;
using ::testing::ElementsAre;

std::shared_ptr<JumpCommand> MakeJump(types::Value target, std::string id = "j1") {
  auto command =
      NewJumpCommand(id, "Go", Raw({Static("target_block_id", "string", std::move(target))}), "stop", "", 1, {});
  EXPECT_TRUE(command) << command.error().What();
  return command ? *command : nullptr;
}

TEST(JumpTest, JumpsOverTheCommandsBetween) {
  RunFixture f;
  auto skipped = Plain("skipped");
  auto end = Plain("end");
  ASSERT_TRUE(f.Run({MakeJump("end"), skipped, end}));
  EXPECT_EQ(skipped->executes, 0);
  EXPECT_EQ(end->executes, 1);
  EXPECT_THAT(f.LinesOf("Go"),
              ElementsAre("DEBUG Validating command", "DEBUG Resolving parameters",
                          "DEBUG Successfully resolved target block ID: 'end'", "DEBUG Validation successful",
                          "DEBUG Starting execution", "DEBUG Using cached parameters",
                          "USER ✅ Successfully jumped to command: end", "DEBUG Clearing resolved parameters"));
}

TEST(JumpTest, EachVisitResolvesAfresh) {
  RunFixture f;
  // The jump runs twice: once from the start, once after the backward jump
  // of the fake behind it; the second visit must not find a stale cache.
  auto once = std::make_shared<engine::testing::FakeCommand>("back");
  once->execute = [&once](const types::ExecutionContext&) {
    if (once->executes == 1) return types::NewExecutionResult(types::WithJumpToLabel("j1"));
    return types::NewExecutionResult();
  };
  auto jump = MakeJump("back");
  ASSERT_TRUE(f.Run({jump, once}));
  int resolving = 0;
  for (const std::string& line : f.LinesOf("Go")) resolving += line == "DEBUG Resolving parameters" ? 1 : 0;
  EXPECT_EQ(resolving, 2);
}

TEST(JumpTest, EmptyTargetFailsValidation) {
  for (const types::Value& target : {types::Value(""), types::Value()}) {
    RunFixture f;
    base::Status st = f.Run({MakeJump(target)});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(),
              "command execution failed: command validation failed for j1: jump block ID cannot be empty");
    EXPECT_THAT(f.LinesOf("Go"), Contains("ERROR Empty target block ID: jump block ID cannot be empty"));
    EXPECT_THAT(f.LinesOf("Go"), Contains("ERROR Validation failed: jump block ID cannot be empty"));
  }
}

TEST(JumpTest, UnknownTargetIsRefusedByTheInterpreter) {
  RunFixture f;
  base::Status st = f.Run({MakeJump("nowhere")});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "command execution failed: failed to jump to command: label not found: nowhere");
}

TEST(JumpTest, ExecuteWithoutValidateResolvesItself) {
  RunFixture f;
  types::ExecutionContext ctx(f.ctx);
  ctx.Logger = f.log;
  ctx.Storage = f.processor->Storage();
  ctx.Resolver = std::make_shared<engine::ProcessesPropertyResolver>(ctx.Storage, internal::utils::Logger());

  types::ExecutionResult result = MakeJump("t")->Execute(ctx);
  EXPECT_TRUE(result.Success);
  EXPECT_EQ(result.JumpToLabel, "t");

  result = MakeJump("")->Execute(ctx);
  EXPECT_FALSE(result.Success);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve target ID: jump block ID cannot be empty");
  EXPECT_THAT(f.LinesOf("Go"), Contains("ERROR Failed to resolve target ID: jump block ID cannot be empty"));
}

TEST(NewJumpCommandTest, ChecksTheProperties) {
  struct Case {
    core::RawProperties raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "invalid jump command properties: raw properties cannot be nil"},
      {Raw({}), "invalid jump command properties: required property missing: target_block_id"},
      {Raw({Reference("target_block_id", "c0", "t")}),
       "invalid jump command properties: invalid source type for property target_block_id: reference"},
      {Raw({Static("target_block_id", "string", 5.0)}),
       "invalid jump command properties: invalid value for target_block_id: value must be a string"},
  };
  for (const Case& c : cases) {
    auto command = NewJumpCommand("j1", "Go", c.raw, "stop", "", 1, {});
    ASSERT_FALSE(command) << c.error;
    EXPECT_EQ(command.error().What(), c.error);
  }

  auto command = MakeJump("t");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Type(), "jump_to");
  EXPECT_EQ(command->String(), "JumpCommand: Go (j1)");
  EXPECT_TRUE(command->Properties().empty());
}

}  // namespace
}  // namespace flow

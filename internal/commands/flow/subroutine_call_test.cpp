#include "internal/commands/flow/subroutine_call.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/flow/jump.h"
#include "internal/commands/flow/jump_if.h"
#include "internal/commands/flow/testing/run_fixture.h"
#include "internal/engine/resolver.h"
#include "internal/engine/testing/fake_command.h"
#include "pkg/types/value_format.h"

namespace flow {
namespace {

using engine::testing::FakeCommand;
using engine::testing::Plain;
using testing::Raw;
using testing::Reference;
using testing::RunFixture;
using testing::Static;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::shared_ptr<SubroutinePCommand> MakeCall(types::Value key, const core::RawInputValues& inputs = {},
                                             std::string id = "call1") {
  auto command = NewSubRoutineCommand(id, "Call", Raw({Static("subRoutineId", "number", std::move(key))}), "stop", "",
                                      1, {}, inputs);
  EXPECT_TRUE(command) << command.error().What();
  return command ? *command : nullptr;
}

// A subroutine command that records what the subroutine's store holds.
struct Probe {
  std::shared_ptr<FakeCommand> command = std::make_shared<FakeCommand>("probe");
  std::map<std::string, std::optional<types::Value>> seen;

  explicit Probe(std::vector<std::pair<std::string, std::string>> keys) {
    command->execute = [this, keys = std::move(keys)](const types::ExecutionContext& ctx) {
      for (const auto& [block, key] : keys) {
        auto value = ctx.Storage->Get(block, key);
        seen[block + "." + key] = value ? std::optional<types::Value>(value->Value) : std::nullopt;
      }
      return types::NewExecutionResult();
    };
  }
};

TEST(SubroutineCallTest, KeyIsTheResolversTextOfTheNumber) {
  struct Case {
    types::Value key;
    std::string error;  // empty when the subroutine runs
  };
  const std::vector<Case> cases = {
      {12.0, ""},
      {12.5, ""},
      {1e6, ""},
      {"abc", ""},
      {7.0, "subroutineId '7' does not exist"},
      {1e20, "subroutineId '1e+20' does not exist"},
      {-0.0, "subroutineId '0' does not exist"},
      {types::Value(), "subroutineId cannot be empty"},
      {"", "subroutineId cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(types::FormatValue(c.key));
    RunFixture f;
    std::map<std::string, std::shared_ptr<FakeCommand>> marks;
    types::SubroutineMap subroutines;
    for (const std::string key : {"12", "12.5", "1000000", "abc"}) {
      marks[key] = Plain("in_" + key);
      subroutines[key] = {marks[key]};
    }

    base::Status st = f.Run({MakeCall(c.key)}, subroutines);

    if (!c.error.empty()) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().What(), "command execution failed: command validation failed for call1: " + c.error);
      continue;
    }
    ASSERT_TRUE(st) << st.error().What();
    int ran = 0;
    for (const auto& [key, mark] : marks) ran += mark->executes;
    EXPECT_EQ(ran, 1);
    const std::string expected = c.key.IsString() ? *c.key.AsString() : engine::ResolverText(c.key);
    EXPECT_EQ(marks[expected]->executes, 1) << expected;
    EXPECT_THAT(f.LinesOf("Call"), Contains("USER 📥 Starting subroutine: " + expected));
  }
}

TEST(SubroutineCallTest, LogsEachStepOfAVisit) {
  RunFixture f;
  ASSERT_TRUE(f.Run({MakeCall(12.0)}, {{"12", {}}}));
  EXPECT_THAT(f.LinesOf("Call"),
              ElementsAre("DEBUG Validating command", "DEBUG Resolving parameters",
                          "DEBUG Successfully resolved subroutine ID: '12'", "DEBUG Validation successful",
                          "DEBUG Starting execution", "DEBUG Using cached parameters",
                          "USER 📥 Starting subroutine: 12", "DEBUG Clearing resolved parameters"));
}

TEST(SubroutineCallTest, MissingKeyIsLogged) {
  RunFixture f;
  ASSERT_FALSE(f.Run({MakeCall(3.0)}, {{"12", {}}}));
  EXPECT_THAT(f.LinesOf("Call"), Contains("ERROR SubroutineId does not exist: subroutineId '3' does not exist"));
  RunFixture g;
  ASSERT_FALSE(g.Run({MakeCall(types::Value())}));
  EXPECT_THAT(g.LinesOf("Call"), Contains("ERROR Empty subroutineId: subroutineId cannot be empty"));
}

TEST(SubroutineCallTest, ArgumentsReachTheChildStoreUnderTheirIdentifier) {
  RunFixture f;
  // The caller's output, produced before the call and read at the call.
  auto producer = std::make_shared<FakeCommand>("c0");
  producer->execute = [](const types::ExecutionContext& ctx) {
    (void)ctx.Storage->Set("c0", "text", "hello", types::kStorageString);
    return types::NewExecutionResult();
  };
  // Two arguments with the same name: both must arrive.
  const core::RawInputValues inputs = {
      core::MakeRawInputValue("a1", "options", {Static("count", "number", 3.0), Reference("label", "c0", "text")}),
      core::MakeRawInputValue("a2", "options", {Static("count", "number", 5.0)}),
  };
  Probe probe({{"a1", "count"}, {"a1", "label"}, {"a2", "count"}, {"c0", "text"}});

  ASSERT_TRUE(f.Run({producer, MakeCall(7.0, inputs)}, {{"7", {probe.command}}}));
  ASSERT_EQ(probe.command->executes, 1);
  EXPECT_EQ(probe.seen["a1.count"], types::Value(3.0));
  EXPECT_EQ(probe.seen["a1.label"], types::Value("hello"));
  EXPECT_EQ(probe.seen["a2.count"], types::Value(5.0));
  // The subroutine's store holds its arguments only.
  EXPECT_EQ(probe.seen["c0.text"], std::nullopt);
}

TEST(SubroutineCallTest, ArgumentsAreReadThroughArgumentSources) {
  RunFixture f;
  const core::RawInputValues inputs = {core::MakeRawInputValue("a1", "n", {Static("value", "number", 4.0)})};
  auto check = NewJumpIfCommand("inner", "Inner",
                                Raw({core::MakeRawProperty("leftOperand", "number", "argument", {}, "a1", "value"),
                                     Static("operator", "string", "=="), Static("rightOperand", "float", 4.0),
                                     Static("target_block_id", "string", "hit")}),
                                "stop", "", 1, {});
  ASSERT_TRUE(check) << check.error().What();
  auto skipped = Plain("skipped");
  ASSERT_TRUE(f.Run({MakeCall(1.0, inputs)}, {{"1", {*check, skipped, Plain("hit")}}}));
  EXPECT_EQ(skipped->executes, 0);
}

TEST(SubroutineCallTest, GetInputArgumentsResolvesInTheCallersScope) {
  RunFixture f;
  f.Put("c0", "x", int64_t{9});
  const core::RawInputValues inputs = {
      core::MakeRawInputValue("a1", "first", {Static("count", "number", 1.0), Static("count", "number", 2.0)}),
      core::MakeRawInputValue("a2", "dropped", {Static("v", "number", 1.0)}),
      // A later input value of the same identifier replaces the earlier one.
      core::MakeRawInputValue(
          "a2", "second",
          {Reference("ref", "c0", "x"), core::MakeRawProperty("odd", "number", "dynamic", {}, "c0", "x"),
           core::RawProperty{{"name", "no type"}}}),
  };
  auto call = MakeCall(1.0, inputs);
  ASSERT_NE(call, nullptr);
  types::ExecutionContext ctx(f.ctx);
  ctx.Logger = f.log;
  ctx.Storage = f.processor->Storage();
  ctx.Resolver = std::make_shared<engine::ProcessesPropertyResolver>(ctx.Storage, internal::utils::Logger());

  f.log->Clear();  // the processor's own start-up lines
  auto arguments = call->GetInputArguments(ctx);
  ASSERT_TRUE(arguments) << arguments.error().What();
  const types::InputArgumentMap expected = {
      {"a1", {"a1", "first", {{"count", {"", "count", "number", 2.0}}}}},
      {"a2", {"a2", "second", {{"ref", {"", "ref", "number", int64_t{9}}}}}},
  };
  EXPECT_EQ(*arguments, expected);
  // Resolving writes nothing to the run log.
  EXPECT_THAT(f.log->Lines(), IsEmpty());

  auto none = MakeCall(1.0);
  auto empty = none->GetInputArguments(ctx);
  ASSERT_TRUE(empty);
  EXPECT_THAT(*empty, IsEmpty());
}

TEST(SubroutineCallTest, UnresolvableArgumentStopsTheCall) {
  RunFixture f;
  const core::RawInputValues inputs = {core::MakeRawInputValue("a1", "n", {Reference("v", "c9", "x")})};
  auto inside = Plain("inside");
  base::Status st = f.Run({MakeCall(1.0, inputs)}, {{"1", {inside}}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "command execution failed: reference not found: c9.x");
  EXPECT_EQ(inside->executes, 0);
}

TEST(SubroutineCallTest, DroppedArgumentPropertyFailsWhereItIsRead) {
  RunFixture f;
  const core::RawInputValues inputs = {
      core::MakeRawInputValue("a1", "n", {core::MakeRawProperty("v", "number", "dynamic", 1.0)})};
  auto call = MakeCall(1.0, inputs);
  ASSERT_TRUE(call->InputValues().at("a1").properties.empty());
  auto check = NewJumpIfCommand("inner", "Inner",
                                Raw({Reference("leftOperand", "a1", "v"), Static("operator", "string", "=="),
                                     Static("rightOperand", "float", 1.0), Static("target_block_id", "string", "x")}),
                                "stop", "", 1, {});
  ASSERT_TRUE(check);
  base::Status st = f.Run({call}, {{"1", {*check}}});
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), HasSubstr("failed to resolve left operand: reference not found: a1.v"));
}

TEST(SubroutineCallTest, SelfRecursionEndsWithTheDepthError) {
  RunFixture f;
  types::SubroutineMap subroutines = {{"1", {MakeCall(1.0, {}, "again")}}};
  base::Status st = f.Run({MakeCall(1.0)}, subroutines);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().What(), HasSubstr("subroutine call depth exceeds"));
  EXPECT_THAT(st.error().What(), ::testing::StartsWith("command execution failed: subroutine execution failed: "));
}

TEST(NewSubRoutineCommandTest, ChecksTheProperties) {
  struct Case {
    core::RawProperties raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "invalid subroutine command properties: raw properties cannot be nil"},
      {Raw({}), "invalid subroutine command properties: required property missing: subRoutineId"},
      {Raw({Reference("subRoutineId", "c0", "id")}),
       "invalid subroutine command properties: invalid source type for property subRoutineId: reference"},
  };
  for (const Case& c : cases) {
    auto command = NewSubRoutineCommand("s1", "Call", c.raw, "stop", "", 1, {}, {});
    ASSERT_FALSE(command) << c.error;
    EXPECT_EQ(command.error().What(), c.error);
  }
  auto command = MakeCall(12.0, {}, "s1");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Type(), "subroutineCall");
  EXPECT_EQ(command->String(), "SubroutineCommand: Call (s1)");
  EXPECT_TRUE(command->Properties().empty());
}

TEST(ParseInputArgumentsTest, ReadsOtherShapesLeniently) {
  const core::RawInputValues inputs = {
      types::ValueMap{{"id", 5.0}, {"name", "n"}, {"properties", "not a list"}},
      types::ValueMap{{"id", "a1"}, {"properties", types::ValueList{1.0, types::Value(Static("v", "number", 2.0))}}},
  };
  const SubroutineArguments arguments = parseInputArguments(inputs);
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments.at("").name, "n");
  EXPECT_TRUE(arguments.at("").properties.empty());
  EXPECT_EQ(arguments.at("a1").name, "");
  ASSERT_EQ(arguments.at("a1").properties.size(), 1u);
  EXPECT_EQ(arguments.at("a1").properties.at("v").Source.Value, types::Value(2.0));
}

}  // namespace
}  // namespace flow

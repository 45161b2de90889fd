#include "internal/commands/atomic/user_create_variable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/commands/atomic/counter_variables.h"
#include "internal/commands/atomic/testing/variables_context.h"
#include "pkg/types/typed_value.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::Raw;
using testing::ReferenceSource;
using testing::Static;
using testing::VariablesContext;
using testing::VariableSource;

constexpr auto kNoWait = std::chrono::nanoseconds(0);

std::shared_ptr<UserCreateVariableCommand> NewCreate(core::RawProperty initial, const std::string& name = "n",
                                                     const std::string& id = "uc1") {
  auto cmd = NewUserCreateVariableCommand(
      id, "Make", Raw({Static("variableName", "string", name), Static("variableType", "string", "number"), initial}),
      "stop", "", 1, kNoWait);
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

TEST(UserCreateVariableTest, CreatesAFloatUnderTagOneAndPublishesIt) {
  VariablesContext run;
  auto cmd = NewCreate(Static("initialValue", "number", 5.0));
  ASSERT_TRUE(cmd->Validate(run.ctx));
  types::ExecutionResult result = cmd->Execute(run.ctx);
  ASSERT_FALSE(result.Error) << result.Error->What();
  const types::TypedValue five{types::kStorageInt, 5.0};
  EXPECT_EQ(run.store->GetVariable("n"), five);
  EXPECT_EQ(run.store->Get("uc1", "value"), five);
  ASSERT_TRUE(cmd->Cleanup(run.ctx));
  EXPECT_THAT(run.log->Texts(),
              ElementsAre("DEBUG [Make] Validating command", "DEBUG [Make] Variable name 'n' is valid",
                          "DEBUG [Make] Validation successful", "DEBUG [Make] Starting execution",
                          "DEBUG [Make] Resolved variable name: n", "DEBUG [Make] Resolved initial value: 5.000000",
                          "DEBUG [Make] Setting variable 'n' with value 5.000000",
                          "INFO [Make] Successfully created variable 'n' with initial value 5.000000",
                          "DEBUG [Make] Cleanup called (no action needed)"));

  // Stored a float, so the counters treat it as one: it stays a float and
  // is written back with tag 2.
  auto inc = NewIncrementVariableByCommand(
      "i1", "Inc", Raw({Static("variableName", "string", "n"), Static("incrementValue", "number", 1.0)}), "stop", "", 1,
      kNoWait);
  ASSERT_TRUE(inc);
  EXPECT_FALSE((*inc)->Execute(run.ctx).Error);
  EXPECT_EQ(run.store->GetVariable("n"), (types::TypedValue{types::kStorageFloat, 6.0}));
}

TEST(UserCreateVariableTest, InitialValueFromEverySource) {
  struct Case {
    const char* label;
    core::RawProperty initial;
    double created;
  };
  const std::vector<Case> cases = {
      {"integer", Static("initialValue", "number", int64_t{3}), 3},
      {"text", Static("initialValue", "number", "2.25"), 2.25},
      {"reference", ReferenceSource("initialValue", "number", "c0", "count"), 7},
      {"variable", VariableSource("initialValue", "number", "seed"), 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VariablesContext run;
    ASSERT_TRUE(run.store->Set("c0", "count", int64_t{7}, types::kStorageInt));
    ASSERT_TRUE(run.store->SetVariable("seed", 1.5, types::kStorageFloat));
    auto cmd = NewCreate(c.initial);
    ASSERT_TRUE(cmd->Validate(run.ctx));
    ASSERT_FALSE(cmd->Execute(run.ctx).Error);
    EXPECT_EQ(run.store->GetVariable("n"), (types::TypedValue{types::kStorageInt, c.created}));
  }
}

TEST(UserCreateVariableTest, AnExistingNameFailsAndWritesNothing) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{1}, types::kStorageInt));
  auto cmd = NewCreate(Static("initialValue", "number", 5.0));
  ASSERT_TRUE(cmd->Validate(run.ctx));
  run.log->Clear();
  types::ExecutionResult result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Error->What(), "variable n already exists");
  EXPECT_EQ(run.store->GetVariable("n"), (types::TypedValue{types::kStorageInt, int64_t{1}}));
  EXPECT_EQ(run.store->Get("uc1", "value"), std::nullopt);
  auto lines = run.log->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().Text(), "ERROR [Make] Variable 'n' already exists");
  EXPECT_TRUE(lines.back().error.empty());
}

TEST(UserCreateVariableTest, AnInitialValueThatDoesNotResolve) {
  VariablesContext run;
  auto cmd = NewCreate(ReferenceSource("initialValue", "number", "c0", "count"));
  auto valid = cmd->Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), "initial value is required and must be resolvable");
  EXPECT_THAT(run.log->Texts(),
              Contains("ERROR [Make] Failed to resolve initial value for variable 'n': reference not found: c0.count"));

  run.log->Clear();
  types::ExecutionResult result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve initial value: reference not found: c0.count");
  EXPECT_THAT(run.log->Texts(),
              Contains("ERROR [Make] Failed to resolve initial value for variable 'n': reference not found: c0.count"));
  EXPECT_EQ(run.store->GetVariable("n"), std::nullopt);

  auto text = NewCreate(Static("initialValue", "number", "many"));
  result = text->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve initial value: parse float \"many\": invalid syntax");
}

TEST(UserCreateVariableTest, ConstructionChecksTheProperties) {
  struct Case {
    std::vector<core::RawProperty> raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{Static("variableName", "string", "n"), Static("initialValue", "number", 1.0)},
       "invalid create variable command properties: required property missing: variableType"},
      {{Static("variableName", "string", "n"), Static("variableType", "string", "number")},
       "invalid create variable command properties: required property missing: initialValue"},
      {{VariableSource("variableName", "string", "x"), Static("variableType", "string", "number"),
        Static("initialValue", "number", 1.0)},
       "invalid create variable command properties: invalid source type for property variableName: variable"},
  };
  for (const Case& c : cases) {
    auto cmd = NewUserCreateVariableCommand("uc1", "Make", c.raw, "stop", "", 1, kNoWait);
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().What(), c.error);
  }
  // Any text is a variable type: nothing reads it.
  auto cmd = NewUserCreateVariableCommand(
      "uc1", "Make",
      Raw({Static("variableName", "string", "n"), Static("variableType", "string", "whatever"),
           Static("initialValue", "number", 1.0)}),
      "stop", "", 1, kNoWait);
  ASSERT_TRUE(cmd);
  EXPECT_EQ((*cmd)->Type(), "create_variable");
  EXPECT_EQ((*cmd)->String(), "UserCreateVariableCommand: Make (uc1)");
}

}  // namespace
}  // namespace atomic

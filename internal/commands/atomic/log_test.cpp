#include "internal/commands/atomic/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/variables_context.h"

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::ReferenceSource;
using testing::Static;
using testing::VariablesContext;
using testing::VariableSource;

std::shared_ptr<LogCommand> NewLog(std::vector<core::RawProperty> raw) {
  auto cmd = NewLogCommand("log1", "Say", raw, "stop", "", 1, std::chrono::nanoseconds(0));
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

TEST(LogTest, WritesTheUserLine) {
  VariablesContext run;
  auto cmd = NewLog({Static("message", "string", "Hello")});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  ASSERT_FALSE(cmd->Execute(run.ctx).Error);
  ASSERT_TRUE(cmd->Cleanup(run.ctx));
  // Without a variable the default 0 is printed.
  EXPECT_THAT(run.log->Texts(),
              ElementsAre("DEBUG [Say] Validating command", "DEBUG [Say] Starting execution", "USER Hello - 0",
                          "DEBUG [Say] Clearing resolved parameters", "DEBUG [Say] Cleanup called (no action needed)"));
}

TEST(LogTest, PrintsTheVariableInItsDefaultForm) {
  struct Case {
    const char* label;
    core::RawProperty variable;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"variable", VariableSource("variable", "string", "count"), "Count - 2.5"},
      {"reference", ReferenceSource("variable", "string", "c1", "found"), "Count - 3"},
      {"argument", core::MakeRawProperty("variable", "string", "argument", {}, "arg1", "speed"), "Count - fast"},
      {"static text", Static("variable", "string", "abc"), "Count - abc"},
      {"static absent", Static("variable", "string", types::Value()), "Count - <nil>"},
      {"large float", Static("variable", "number", 1e6), "Count - 1e+06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VariablesContext run;
    ASSERT_TRUE(run.store->SetVariable("count", 2.5, types::kStorageFloat));
    ASSERT_TRUE(run.store->Set("c1", "found", int64_t{3}, types::kStorageInt));
    ASSERT_TRUE(run.store->Set("arg1", "speed", "fast", types::kStorageAny));
    auto cmd = NewLog({Static("message", "string", "Count"), c.variable});
    ASSERT_TRUE(cmd->Validate(run.ctx));
    ASSERT_FALSE(cmd->Execute(run.ctx).Error);
    EXPECT_THAT(run.log->Texts(), Contains("USER " + c.line));
    auto params = cmd->resolveLogParams(run.ctx);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->GetFormattedLogMessage(), c.line);
  }
}

TEST(LogTest, AVariableThatDoesNotResolve) {
  for (const core::RawProperty& variable :
       {VariableSource("variable", "string", "nope"), ReferenceSource("variable", "string", "c9", "out")}) {
    VariablesContext run;
    auto cmd = NewLog({Static("message", "string", "Count"), variable});
    auto valid = cmd->Validate(run.ctx);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().What(), "Failed the resolve the Variable");
    // The resolver's error is logged, not wrapped.
    EXPECT_EQ(valid.error().Cause(), nullptr);
    auto lines = run.log->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, "ERROR");
    EXPECT_EQ(lines[1].message, "[Say] Invalid Variable");
    EXPECT_FALSE(lines[1].error.empty());

    run.log->Clear();
    types::ExecutionResult result = cmd->Execute(run.ctx);
    ASSERT_TRUE(result.Error);
    EXPECT_EQ(result.Error->What(), "Failed the resolve the Variable");
    EXPECT_EQ(run.log->Texts().back(), "ERROR [Say] Failed to resolve parameters: Failed the resolve the Variable");
    EXPECT_THAT(run.log->Texts(), ::testing::Not(Contains(::testing::StartsWith("USER"))));
  }
}

TEST(LogTest, AMessageThatDoesNotResolve) {
  // Only a static message parses; a source the resolver refuses needs a
  // command built around an unchecked property map.
  types::PropertyMap props = {
      {"message", types::Property{"", "message", "string", {"dynamic", {}, "", ""}}},
      {"variable", types::Property{"", "variable", "string", {"static", int64_t{0}, "", ""}}},
  };
  LogCommand cmd("log1", "Say", {}, props);
  VariablesContext run;
  auto valid = cmd.Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), "Failed to resolve the message");
  EXPECT_THAT(run.log->Texts(), Contains("ERROR [Say] Invalid message: unknown source type: dynamic"));
}

TEST(LogTest, ConstructionChecksTheProperties) {
  struct Case {
    std::vector<core::RawProperty> raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "invalid log command properties: required property missing: message"},
      {{VariableSource("message", "string", "m")},
       "invalid log command properties: invalid source type for property message: variable"},
      {{Static("message", "string", 5.0)},
       "invalid log command properties: invalid value for message: value must be a string"},
  };
  for (const Case& c : cases) {
    auto cmd = NewLogCommand("log1", "Say", c.raw, "stop", "", 1, std::chrono::nanoseconds(0));
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().What(), c.error);
  }
  auto cmd = NewLog({Static("message", "string", "m")});
  EXPECT_EQ(cmd->Type(), "log");
  EXPECT_EQ(cmd->String(), "LogCommand: Say (log1)");
}

}  // namespace
}  // namespace atomic

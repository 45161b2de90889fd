#include "internal/commands/atomic/label.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/variables_context.h"

namespace atomic {
namespace {

using testing::Static;
using testing::VariablesContext;

TEST(LabelTest, PassesWithAnyPropertiesAndTouchesNothing) {
  for (const auto& raw : std::vector<std::vector<core::RawProperty>>{
           {}, {Static("note", "string", "loop start"), Static("x", "number", 3.0)}}) {
    auto cmd = NewLabelCommand("loop", "Loop", raw, "stop", "", 1, std::chrono::nanoseconds(0));
    ASSERT_TRUE(cmd) << cmd.error().What();
    EXPECT_EQ((*cmd)->Type(), "label");
    EXPECT_EQ((*cmd)->ParsedProperties().size(), raw.size());
    EXPECT_TRUE((*cmd)->Properties().empty());
    EXPECT_EQ((*cmd)->String(), "LabelCommand: Loop (loop)");

    VariablesContext run;
    EXPECT_TRUE((*cmd)->Validate(run.ctx));
    types::ExecutionResult result = (*cmd)->Execute(run.ctx);
    EXPECT_TRUE(result.Success);
    EXPECT_FALSE(result.Error);
    EXPECT_TRUE(result.JumpToLabel.empty());
    EXPECT_TRUE((*cmd)->Cleanup(run.ctx));
    EXPECT_TRUE(run.log->Lines().empty());
  }
}

TEST(LabelTest, AnEmptyIdentifierFailsValidation) {
  auto cmd = NewLabelCommand("", "End", std::vector<core::RawProperty>{}, "stop", "", 1, std::chrono::nanoseconds(0));
  ASSERT_TRUE(cmd);
  VariablesContext run;
  auto valid = (*cmd)->Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), "label ID is required");
  EXPECT_TRUE(run.log->Lines().empty());
}

TEST(LabelTest, PropertiesMustStillParse) {
  struct Case {
    core::RawProperties raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "invalid label command properties: raw properties cannot be nil"},
      {std::vector<core::RawProperty>{Static("flag", "boolean", types::Value())},
       "invalid label command properties: invalid value for flag: value must be a boolean"},
      {std::vector<core::RawProperty>{core::MakeRawProperty("x", "number", "dynamic")},
       "invalid label command properties: unknown source type: dynamic"},
  };
  for (const Case& c : cases) {
    auto cmd = NewLabelCommand("l1", "L", c.raw, "stop", "", 1, std::chrono::nanoseconds(0));
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().What(), c.error);
  }
}

TEST(LabelTest, KeepsTheErrorSettings) {
  auto cmd = NewLabelCommand("l1", "L", std::vector<core::RawProperty>{}, "skip", "c9", 4, std::chrono::nanoseconds(7));
  ASSERT_TRUE(cmd);
  EXPECT_EQ(*(*cmd)->GetErrorConfig(), (types::ErrorConfig{"skip", "c9", 4, std::chrono::nanoseconds(7)}));
}

}  // namespace
}  // namespace atomic

#include "internal/commands/atomic/counter_variables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/commands/atomic/testing/variables_context.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value.h"
#include "pkg/types/value_format.h"

namespace atomic {
namespace {

using ::testing::ElementsAre;
using testing::Raw;
using testing::ReferenceSource;
using testing::Static;
using testing::VariablesContext;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr auto kNoWait = std::chrono::nanoseconds(0);

types::TypedValue Int(int64_t v) { return {types::kStorageInt, v}; }
types::TypedValue Float(double v) { return {types::kStorageFloat, v}; }

core::RawProperty Name(const std::string& name) { return Static("variableName", "string", name); }

std::shared_ptr<CreateVariableCommand> NewCreate(std::vector<core::RawProperty> raw) {
  auto cmd = NewCreateVariableCommand("cv1", "Make", raw, "stop", "", 1, kNoWait);
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

// The increment or the decrement of "n" by `amount`.
std::shared_ptr<types::Command> NewStep(bool up, types::Value amount) {
  if (up) {
    auto cmd = NewIncrementVariableByCommand(
        "inc1", "Bump", Raw({Name("n"), Static("incrementValue", "number", amount)}), "stop", "", 1, kNoWait);
    EXPECT_TRUE(cmd) << cmd.error().What();
    return cmd ? *cmd : nullptr;
  }
  auto cmd = NewDecrementVariableByCommand("dec1", "Drop", Raw({Name("n"), Static("decrementValue", "number", amount)}),
                                           "stop", "", 1, kNoWait);
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

struct Coercion {
  const char* label;
  std::optional<types::Value> initial;  // nullopt: no initialValue property
  std::optional<int64_t> created;
  std::string error;
};

TEST(CreateVariableTest, InitialValueCoercion) {
  const std::vector<Coercion> cases = {
      {"default", std::nullopt, 0, ""},
      {"fraction truncates", 2.9, 2, ""},
      {"negative fraction truncates toward zero", -3.7, -3, ""},
      {"decimal text", "7", 7, ""},
      {"integer", int64_t{12}, 12, ""},
      {"fraction text", "4.5", std::nullopt, "failed to resolve initial value: parse int \"4.5\": invalid syntax"},
      {"too large", 1e300, std::nullopt, "failed to resolve initial value: cannot convert 1e+300 to int"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt,
       "failed to resolve initial value: cannot convert NaN to int"},
      {"boolean", true, std::nullopt, "failed to resolve initial value: cannot convert true to int"},
  };
  for (const Coercion& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<core::RawProperty> raw = {Name("n")};
    if (c.initial) raw.push_back(Static("initialValue", "number", *c.initial));
    auto cmd = NewCreate(raw);
    VariablesContext run;
    ASSERT_TRUE(cmd->Validate(run.ctx));
    types::ExecutionResult result = cmd->Execute(run.ctx);
    if (c.created) {
      ASSERT_FALSE(result.Error) << result.Error->What();
      EXPECT_EQ(run.store->GetVariable("n"), Int(*c.created));
      EXPECT_THAT(run.log->Texts(),
                  ElementsAre("INFO Created variable n with initial value " + std::to_string(*c.created)));
    } else {
      ASSERT_TRUE(result.Error);
      EXPECT_FALSE(result.Success);
      EXPECT_EQ(result.Error->What(), c.error);
      EXPECT_EQ(run.store->GetVariable("n"), std::nullopt);
      ASSERT_EQ(run.log->Lines().size(), 1u);
      EXPECT_EQ(run.log->Lines()[0].level, "ERROR");
      EXPECT_THAT(run.log->Lines()[0].message,
                  ::testing::StartsWith("Failed to resolve initial value: Property{Name: initialValue, Type: number, "
                                        "Source: {Type: static, Value: "));
      EXPECT_THAT(run.log->Lines()[0].message, ::testing::EndsWith("}} for variable n"));
    }
    // No output under the command's identifier.
    EXPECT_EQ(run.store->Get("cv1", "value"), std::nullopt);
  }
}

TEST(CreateVariableTest, AnExistingVariableKeepsItsValueAndIsNoFailure) {
  for (const types::TypedValue& old : {Float(1.5), types::TypedValue{types::kStorageString, "text"}, Int(9)}) {
    VariablesContext run;
    ASSERT_TRUE(run.store->SetVariable("n", old.Value, old.Type));
    auto cmd = NewCreate({Name("n"), Static("initialValue", "number", 3.0)});
    types::ExecutionResult result = cmd->Execute(run.ctx);
    EXPECT_TRUE(result.Success);
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(run.store->GetVariable("n"), old);
    ASSERT_EQ(run.log->Lines().size(), 1u);
    EXPECT_EQ(run.log->Lines()[0].Text(), "ERROR Variable n already exists");
    EXPECT_TRUE(run.log->Lines()[0].error.empty());
  }
}

TEST(CreateVariableTest, TheEmptyNameIsAName) {
  VariablesContext run;
  auto cmd = NewCreate({Name(""), Static("initialValue", "number", 4.0)});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  EXPECT_FALSE(cmd->Execute(run.ctx).Error);
  EXPECT_EQ(run.store->GetVariable(""), Int(4));
  EXPECT_TRUE(cmd->Cleanup(run.ctx));
  EXPECT_EQ(cmd->String(), "CreateVariableCommand: Make (cv1)");
  EXPECT_EQ(cmd->Type(), "createVariable");
}

struct StepRow {
  const char* label;
  bool up;
  std::optional<types::TypedValue> before;
  types::Value amount;
  types::TypedValue after;  // when `error` is empty
  std::string line;         // the INFO line
  std::string error;
};

TEST(CounterStepTest, Table) {
  const std::vector<StepRow> rows = {
      {"increment int", true, Int(5), 1.0, Int(6), "INFO CMD: Bump >> Variable n incremented by 1. New value: 6", ""},
      {"decrement float", false, Float(4.5), 2.0, Float(2.5),
       "INFO Decremented variable n by 2. Old value: 4.5, New value: 2.5", ""},
      // A whole-number float (as create_variable makes it, under tag 1)
      // stays a float and is written back with tag 2.
      {"increment float under tag 1", true, types::TypedValue{types::kStorageInt, 5.0}, 1.0, Float(6),
       "INFO CMD: Bump >> Variable n incremented by 1. New value: 6", ""},
      {"decrement float under tag 1", false, types::TypedValue{types::kStorageInt, 5.0}, 1.0, Float(4),
       "INFO Decremented variable n by 1. Old value: 5, New value: 4", ""},
      {"below zero", false, Int(0), 1.0, Int(-1), "INFO Decremented variable n by 1. Old value: 0, New value: -1", ""},
      {"amount truncates", true, Int(1), 1.9, Int(2), "INFO CMD: Bump >> Variable n incremented by 1. New value: 2",
       ""},
      {"amount text", false, Int(10), "3", Int(7), "INFO Decremented variable n by 3. Old value: 10, New value: 7", ""},
      {"largest plus one", true, Int(kMax), 1.0, Int(kMin),
       "INFO CMD: Bump >> Variable n incremented by 1. New value: -9223372036854775808", ""},
      {"smallest minus one", false, Int(kMin), 1.0, Int(kMax),
       "INFO Decremented variable n by 1. Old value: -9223372036854775808, New value: 9223372036854775807", ""},
      {"increment text", true, types::TypedValue{types::kStorageString, "5"}, 1.0, {}, "", "variable n is not numeric"},
      {"decrement boolean",
       false,
       types::TypedValue{types::kStorageBool, true},
       1.0,
       {},
       "",
       "variable n is not numeric"},
      {"increment missing", true, std::nullopt, 1.0, {}, "", "variable n does not exist"},
      {"decrement missing", false, std::nullopt, 1.0, {}, "", "variable n does not exist"},
  };
  for (const StepRow& row : rows) {
    SCOPED_TRACE(row.label);
    VariablesContext run;
    if (row.before) {
      ASSERT_TRUE(run.store->SetVariable("n", row.before->Value, row.before->Type));
    }
    auto cmd = NewStep(row.up, row.amount);
    ASSERT_TRUE(cmd->Validate(run.ctx));
    types::ExecutionResult result = cmd->Execute(run.ctx);
    if (row.error.empty()) {
      ASSERT_FALSE(result.Error) << result.Error->What();
      EXPECT_EQ(run.store->GetVariable("n"), row.after);
      EXPECT_THAT(run.log->Texts(), ElementsAre(row.line));
    } else {
      ASSERT_TRUE(result.Error);
      EXPECT_FALSE(result.Success);
      EXPECT_EQ(result.Error->What(), row.error);
      EXPECT_EQ(run.store->GetVariable("n"), row.before);
      EXPECT_TRUE(run.log->Lines().empty());
    }
    // Counters publish no output.
    EXPECT_EQ(run.store->Get(cmd->ID(), "value"), std::nullopt);
    EXPECT_EQ(run.store->Get("n", "value"), std::nullopt);
  }
}

TEST(CounterStepTest, ValidateRefusesAmountsThatAreNotPositive) {
  struct Case {
    types::Value amount;
    bool accepted;
    std::string resolverError;  // attached to the decrement's ERROR line
  };
  const std::vector<Case> cases = {
      {1.9, true, ""},
      {"3", true, ""},
      {0.5, false, ""},
      {0.0, false, ""},
      {-1.0, false, ""},
      {"abc", false, "parse int \"abc\": invalid syntax"},
      {types::Value(), false, "cannot convert <nil> to int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(types::FormatValue(c.amount));
    for (bool up : {true, false}) {
      VariablesContext run;
      ASSERT_TRUE(run.store->SetVariable("n", int64_t{5}, types::kStorageInt));
      auto cmd = NewStep(up, c.amount);
      auto valid = cmd->Validate(run.ctx);
      EXPECT_EQ(run.store->GetVariable("n"), Int(5));
      if (c.accepted) {
        EXPECT_TRUE(valid) << valid.error().What();
        EXPECT_TRUE(run.log->Lines().empty());
        continue;
      }
      ASSERT_FALSE(valid);
      if (up) {
        EXPECT_EQ(valid.error().What(), "increment value must be positive and resolvable");
        EXPECT_TRUE(run.log->Lines().empty());
        continue;
      }
      EXPECT_EQ(valid.error().What(), "decrement value must be positive and resolvable");
      ASSERT_EQ(run.log->Lines().size(), 1u);
      EXPECT_EQ(run.log->Lines()[0].level, "ERROR");
      // The property in its text form; an absent value is left out of it.
      const std::string source =
          c.amount.IsNull() ? "{Type: static}" : "{Type: static, Value: " + types::FormatValue(c.amount) + "}";
      EXPECT_EQ(
          run.log->Lines()[0].message,
          "Failed to resolve decrement value: Property{Name: decrementValue, Type: number, Source: " + source + "}");
      EXPECT_EQ(run.log->Lines()[0].error, c.resolverError);
    }
  }
}

TEST(CounterStepTest, ExecuteReportsAnAmountThatDoesNotResolve) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{5}, types::kStorageInt));
  auto inc = NewIncrementVariableByCommand("inc1", "Bump",
                                           Raw({Name("n"), ReferenceSource("incrementValue", "number", "c1", "count")}),
                                           "stop", "", 1, kNoWait);
  // Only static amounts are allowed.
  ASSERT_FALSE(inc);
  EXPECT_EQ(inc.error().What(),
            "invalid increment variable command properties: invalid source type for property incrementValue: "
            "reference");

  auto dec = NewStep(false, "x");
  types::ExecutionResult result = dec->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve decrement value: parse int \"x\": invalid syntax");
  EXPECT_THAT(run.log->Texts(),
              ElementsAre("ERROR Failed to resolve decrement value: Property{Name: decrementValue, Type: number, "
                          "Source: {Type: static, Value: x}}: parse int \"x\": invalid syntax"));

  run.log->Clear();
  auto up = NewStep(true, "x");
  result = up->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve increment value: parse int \"x\": invalid syntax");
  EXPECT_TRUE(run.log->Lines().empty());
  EXPECT_EQ(run.store->GetVariable("n"), Int(5));
}

TEST(CounterConstructionTest, ChecksTheProperties) {
  struct Case {
    const char* kind;
    std::vector<core::RawProperty> raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"createVariable", {}, "invalid create variable command properties: required property missing: variableName"},
      {"createVariable",
       {Name("n"), testing::VariableSource("initialValue", "number", "m")},
       "invalid create variable command properties: invalid source type for property initialValue: variable"},
      {"decrementVariable",
       {Name("n")},
       "invalid decrement variable command properties: required property missing: decrementValue"},
      {"incrementVariable",
       {Static("incrementValue", "number", 1.0)},
       "invalid increment variable command properties: required property missing: variableName"},
      {"incrementVariable",
       {Static("variableName", "string", 3.0), Static("incrementValue", "number", 1.0)},
       "invalid increment variable command properties: invalid value for variableName: value must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    base::Status built = base::Ok();
    const std::string kind = c.kind;
    if (kind == "createVariable") {
      auto cmd = NewCreateVariableCommand("c", "C", c.raw, "stop", "", 1, kNoWait);
      if (!cmd) built = base::Fail(cmd.error());
    } else if (kind == "decrementVariable") {
      auto cmd = NewDecrementVariableByCommand("c", "C", c.raw, "stop", "", 1, kNoWait);
      if (!cmd) built = base::Fail(cmd.error());
    } else {
      auto cmd = NewIncrementVariableByCommand("c", "C", c.raw, "stop", "", 1, kNoWait);
      if (!cmd) built = base::Fail(cmd.error());
    }
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().What(), c.error);
  }

  auto inc = NewIncrementVariableByCommand("i", "Inc", Raw({Name("n"), Static("incrementValue", "number", 1.0)}),
                                           "stop", "", 1, kNoWait);
  auto dec = NewDecrementVariableByCommand("d", "Dec", Raw({Name("n"), Static("decrementValue", "number", 1.0)}),
                                           "stop", "", 1, kNoWait);
  ASSERT_TRUE(inc && dec);
  EXPECT_EQ((*inc)->Type(), "incrementVariable");
  EXPECT_EQ((*dec)->Type(), "decrementVariable");
  EXPECT_EQ((*inc)->String(), "IncrementVariableByCommand: Inc (i)");
  EXPECT_EQ((*dec)->String(), "DecrementVariableByCommand: Dec (d)");
  EXPECT_TRUE((*inc)->Properties().empty());
  EXPECT_EQ((*inc)->ParsedProperties().size(), 2u);
}

TEST(CounterValidateTest, NameThatDoesNotResolveIsReported) {
  // A static text never fails to resolve; a name source that fails needs a
  // property the parser kept unchecked, so build the command directly.
  types::PropertyMap props = {
      {"variableName", types::Property{"", "variableName", "string", {"dynamic", {}, "", ""}}},
      {"incrementValue", types::Property{"", "incrementValue", "number", {"static", 1.0, "", ""}}},
      {"decrementValue", types::Property{"", "decrementValue", "number", {"static", 1.0, "", ""}}},
      {"initialValue", types::Property{"", "initialValue", "number", {"static", 1.0, "", ""}}},
  };
  VariablesContext run;
  IncrementVariableByCommand inc("i", "Inc", {}, props);
  DecrementVariableByCommand dec("d", "Dec", {}, props);
  CreateVariableCommand create("c", "Make", {}, props);
  for (types::Command* cmd : std::vector<types::Command*>{&inc, &dec, &create}) {
    auto valid = cmd->Validate(run.ctx);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().What(), "variable name is required and must be resolvable");
    types::ExecutionResult result = cmd->Execute(run.ctx);
    ASSERT_TRUE(result.Error);
    EXPECT_EQ(result.Error->What(), "failed to resolve variable name: unknown source type: dynamic");
  }
  // Only createVariable logs it, in Validate and in Execute.
  const std::string line =
      "ERROR Failed to resolve variable name: Property{Name: variableName, Type: string, Source: {Type: dynamic}}: "
      "unknown source type: dynamic";
  EXPECT_THAT(run.log->Texts(), ElementsAre(line, line));
}

}  // namespace
}  // namespace atomic

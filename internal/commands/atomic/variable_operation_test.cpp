/*
 * Builds variable_operation commands through their factory and runs them against a small in-memory
 * store, comparing what they store, publish, log and return. The helpers assemble the raw
 * properties; the table test then takes each row through Validate and, when that passes, Execute.
 * The later tests take up what a row cannot hold: NaN results, the order of log lines, name
 * fallback, construction errors, the life of the cached parameters and cancellation. Each test
 * makes its own VariablesContext, so no variable or log line carries over from another. Validate
 * comes before Execute, except where a test shows Execute resolving for itself.
 */
#include "internal/commands/atomic/variable_operation.h"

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

namespace atomic {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using testing::Static;
using testing::VariablesContext;
using testing::VariableSource;

// The ends of the int64 range, where the wrap-around rows start or finish: kMax + 1 gives kMin,
// and kMin - 1 gives kMax.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so it can serve as an operand in the table but not as an
// expected result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Goes through the public factory, so the property checks run here too. The error action, retry
// count and interval are fixed, as the tests call Validate and Execute directly with no retrying
// caller in between.
std::shared_ptr<VariableOperationCommand> NewOperation(std::vector<core::RawProperty> raw,
                                                       const std::string& id = "op1") {
  auto cmd = NewVariableOperationCommand(id, "Op", raw, "stop", "", 1, std::chrono::nanoseconds(0));
  // An ASSERT macro returns void and would not compile in a function with a result, so a failed
  // construction is recorded here and reported to the caller as a null pointer.
  EXPECT_TRUE(cmd) << cmd.error().What();
  return cmd ? *cmd : nullptr;
}

// The common case: a fixed operand and operation, with the variable named through a variable
// source, since the factory refuses a static one for that property.
std::shared_ptr<VariableOperationCommand> NewOperation(const std::string& operation, types::Value operand,
                                                       const std::string& variable = "n") {
  return NewOperation({Static("value", "number", std::move(operand)), VariableSource("variable", "string", variable),
                       Static("operation", "string", operation)});
}

// Validate, then Execute, as the interpreter runs a command.
base::Status RunCommand(types::Command& cmd, const types::ExecutionContext& ctx) {
  // A refused Validate ends the round, so Execute never runs with parameters that were turned
  // down. The caller gets the error of whichever step failed.
  if (auto valid = cmd.Validate(ctx); !valid) return valid;
  types::ExecutionResult result = cmd.Execute(ctx);
  if (result.Error) return base::Fail(*result.Error);
  // A result without an error must also carry the success flag; the two are separate fields and
  // could disagree.
  EXPECT_TRUE(result.Success);
  return base::Ok();
}

// At most one of the two error texts is set, which the three builders below ensure. With both
// empty the row expects success, and only then is `after` compared.
struct Row {
  const char* label;
  // The variable "n" before; nullopt: there is none.
  std::optional<types::TypedValue> before;
  std::string operation;
  types::Value operand;
  // On success: the variable after, also the output "value" in block "n".
  types::TypedValue after;
  // On failure: the error, from Validate or from Execute.
  std::string validateError;
  std::string executeError;
};

// Pairs a value with the tag the operation writes for its kind, so an expected Int(6) differs from
// Float(6) in both tag and held type.
types::TypedValue Int(int64_t v) { return {types::kStorageInt, v}; }
types::TypedValue Float(double v) { return {types::kStorageFloat, v}; }

Row Ok(const char* label, std::optional<types::TypedValue> before, std::string operation, types::Value operand,
       types::TypedValue after) {
  return Row{label, std::move(before), std::move(operation), std::move(operand), std::move(after), "", ""};
}
// `after` stays empty because a failing row is checked against `before` instead.
Row ValidateFails(const char* label, std::optional<types::TypedValue> before, std::string operation,
                  types::Value operand, std::string error) {
  return Row{label, std::move(before), std::move(operation), std::move(operand), {}, std::move(error), ""};
}
// For errors that depend on the variable's current value or kind, which is not read until Execute.
Row ExecuteFails(const char* label, std::optional<types::TypedValue> before, std::string operation,
                 types::Value operand, std::string error) {
  return Row{label, std::move(before), std::move(operation), std::move(operand), {}, "", std::move(error)};
}

// Which arithmetic applies depends on the kind of the value held, not on its tag: 5.0 under the
// integer tag is added to as a float and comes back with the float tag. Integer variables truncate
// the operand before the operation, so 6 times 2.5 is 6 * 2 = 12, while the float variable gives
// 15.
TEST(VariableOperationTest, ArithmeticTable) {
  // An operand of 0 is refused by Validate for either kind, but 0.5 passes it and fails in
  // Execute, where it truncates to 0 for an integer. Wrapped results are the true ones modulo
  // 2^64: 3037000500 squared is 9223372037000250000, and taking away 18446744073709551616 leaves
  // -9223372036709301616; 2^62 times 4 is exactly 2^64, hence 0.
  const std::vector<Row> rows = {
      // The operand truncates toward zero for an integer variable.
      Ok("int add", Int(5), "add", 2.7, Int(7)),
      Ok("float add", Float(5), "add", 2.7, Float(7.7)),
      Ok("int set", Int(5), "set", 3.9, Int(3)),
      Ok("float set", Float(5), "set", 3.9, Float(3.9)),
      Ok("int subtract", Int(5), "subtract", 7.0, Int(-2)),
      Ok("float subtract", Float(5.5), "subtract", 0.5, Float(5)),
      Ok("int multiply", Int(6), "multiply", 2.5, Int(12)),
      Ok("float multiply", Float(6), "multiply", 2.5, Float(15)),
      Ok("int divide", Int(7), "divide", 2.0, Int(3)),
      Ok("negative int divide", Int(-7), "divide", 2.0, Int(-3)),
      Ok("float divide", Float(7), "divide", 2.0, Float(3.5)),
      Ok("float divide by a half", Float(7), "divide", 0.5, Float(14)),
      ExecuteFails("int divide by a half", Int(7), "divide", 0.5, "division by zero is not allowed"),
      ExecuteFails("int divide by minus a half", Int(7), "divide", -0.5, "division by zero is not allowed"),
      ValidateFails("divide by 0", Int(7), "divide", 0.0, "division by zero is not allowed"),
      ValidateFails("divide by -0", Float(7), "divide", -0.0, "division by zero is not allowed"),
      // A float holding a whole number stays a float; the tag follows the kind.
      Ok("float under tag 1", types::TypedValue{types::kStorageInt, 5.0}, "add", 1.0, Float(6)),
      Ok("int under tag 2", types::TypedValue{types::kStorageFloat, int64_t{5}}, "add", 1.0, Int(6)),
      // Wrap-around.
      Ok("largest plus one", Int(kMax), "add", 1.0, Int(kMin)),
      Ok("smallest minus one", Int(kMin), "subtract", 1.0, Int(kMax)),
      Ok("smallest divided by -1", Int(kMin), "divide", -1.0, Int(kMin)),
      Ok("large product", Int(3037000500), "multiply", 3037000500.0, Int(-9223372036709301616)),
      Ok("2^62 times 4", Int(int64_t{1} << 62), "multiply", 4.0, Int(0)),
      Ok("operand -2^63", Int(0), "add", -0x1p63, Int(kMin)),
      // Operands no integer can hold.
      ExecuteFails("operand NaN", Int(5), "add", kNaN, "cannot convert NaN to int"),
      ExecuteFails("operand +Inf", Int(5), "multiply", kInf, "cannot convert +Inf to int"),
      ExecuteFails("operand -Inf", Int(5), "set", -kInf, "cannot convert -Inf to int"),
      ExecuteFails("operand 2^63", Int(5), "set", 0x1p63, "cannot convert 9.223372036854776e+18 to int"),
      ExecuteFails("divide by NaN", Int(5), "divide", kNaN, "cannot convert NaN to int"),
      Ok("float times +Inf", Float(2), "multiply", kInf, Float(kInf)),
      // Not numeric, or not there.
      ExecuteFails("text", types::TypedValue{types::kStorageString, "abc"}, "add", 1.0,
                   "variable n is not numeric (type: string)"),
      ExecuteFails("boolean", types::TypedValue{types::kStorageBool, true}, "add", 1.0,
                   "variable n is not numeric (type: bool)"),
      ExecuteFails("absent value", types::TypedValue{types::kStorageAny, types::Value()}, "add", 1.0,
                   "variable n is not numeric (type: <nil>)"),
      ExecuteFails("missing", std::nullopt, "add", 1.0, "variable n does not exist"),
      // The operation is compared exactly.
      ValidateFails("Add", Int(5), "Add", 1.0, "unsupported operation type: Add"),
      ValidateFails("blank", Int(5), "", 1.0, "unsupported operation type: "),
  };
  // The context is made anew inside the loop, so a row that writes "n" cannot make the "missing"
  // row pass or fail.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    VariablesContext run;
    // Without a `before` value "n" is left unset, which is how the "missing" row reaches Execute
    // with a variable that does not exist.
    if (row.before) {
      ASSERT_TRUE(run.store->SetVariable("n", row.before->Value, row.before->Type));
    }
    auto cmd = NewOperation(row.operation, row.operand);
    ASSERT_TRUE(cmd);

    auto valid = cmd->Validate(run.ctx);
    if (!row.validateError.empty()) {
      // Has to be fatal, since the next line reads the error, which exists only when Validate
      // failed.
      ASSERT_FALSE(valid);
      EXPECT_EQ(valid.error().What(), row.validateError);
    } else {
      ASSERT_TRUE(valid) << valid.error().What();
      types::ExecutionResult result = cmd->Execute(run.ctx);
      if (!row.executeError.empty()) {
        EXPECT_FALSE(result.Success);
        ASSERT_TRUE(result.Error);
        EXPECT_EQ(result.Error->What(), row.executeError);
      } else {
        ASSERT_FALSE(result.Error) << result.Error->What();
        EXPECT_TRUE(result.Success);
        // The variable and the output in the block "n" are stored separately, so both are
        // compared, tag included.
        EXPECT_EQ(run.store->GetVariable("n"), row.after);
        EXPECT_EQ(run.store->Get("n", "value"), row.after);
      }
    }
    // Failures write nothing; the command's own block never gets anything.
    if (!row.validateError.empty() || !row.executeError.empty()) {
      // For the "missing" row `before` is nullopt, so this also shows that a failed operation does
      // not create the variable.
      EXPECT_EQ(run.store->GetVariable("n"), row.before);
      EXPECT_EQ(run.store->Get("n", "value"), std::nullopt);
    }
    EXPECT_EQ(run.store->Get("op1", "value"), std::nullopt);
    // Holds on all three paths: a refused Validate leaves nothing cached, and Execute empties the
    // cache whether it succeeds or fails.
    EXPECT_FALSE(cmd->ResolvedParams());
  }
}

// Kept out of the table because the result, 5 + NaN, cannot be compared with ==. The same operand
// on an integer variable is an error, as no integer can represent it.
TEST(VariableOperationTest, FloatOperationsWithNaNGiveNaN) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", 5.0, types::kStorageFloat));
  auto cmd = NewOperation("add", kNaN);
  ASSERT_TRUE(RunCommand(*cmd, run.ctx));
  auto after = run.store->GetVariable("n");
  // Checks the held kind before the value is dereferenced below; an integer or an absent variable
  // stops the test here.
  ASSERT_TRUE(after && after->GetFloat());
  EXPECT_TRUE(std::isnan(*after->GetFloat()));
  EXPECT_EQ(after->Type, types::kStorageFloat);
}

// ElementsAre wants the exact sequence, so adding, dropping or moving a log line means changing
// this list. Parameters are resolved once, in Validate; Execute reports using the cached ones. The
// operand is logged with two decimals as 2.70, though the integer variable gains only 2, going
// from 5 to 7.
TEST(VariableOperationTest, LogsEachStepAndTheUserLine) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{5}, types::kStorageInt));
  auto cmd = NewOperation("add", 2.7);
  ASSERT_TRUE(RunCommand(*cmd, run.ctx));
  EXPECT_THAT(
      run.log->Texts(),
      ElementsAre("DEBUG [Op] Validating command", "DEBUG [Op] Resolving operation parameters",
                  "DEBUG [Op] Successfully resolved operation parameters: value=2.70, variable=n, operation=add",
                  "DEBUG [Op] Starting execution", "DEBUG [Op] Using cached operation parameters",
                  "DEBUG [Op] Getting current value of variable 'n'", "DEBUG [Op] Current value of 'n' is 5",
                  "DEBUG [Op] Variable is integer type, performing integer operation",
                  "DEBUG [Op] Updating variable 'n' with new value 7",
                  "USER [Op] \u2705 Variable 'n' updated: 5 \u2192 7 (add)", "DEBUG [Op] Cleared resolved parameters"));
  // Empties the log so that the next check sees only what Cleanup writes.
  run.log->Clear();
  ASSERT_TRUE(cmd->Cleanup(run.ctx));
  EXPECT_THAT(run.log->Texts(), ElementsAre("DEBUG [Op] Cleanup called (no action needed)"));
}

// Each of the first four cases passes Validate and fails in Execute, so the log must hold the
// error line, no user line, and the clearing of the cache as its last entry.
TEST(VariableOperationTest, FailuresLogTheirLines) {
  // `line` is the whole expected log entry: level, command name, the step that failed and then the
  // error text.
  struct Case {
    const char* label;
    std::optional<types::TypedValue> before;
    std::string operation;
    double operand;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "add", 1, "ERROR [Op] Variable not found: variable n does not exist"},
      {"text", types::TypedValue{3, "x"}, "add", 1,
       "ERROR [Op] Invalid variable type: variable n is not numeric (type: string)"},
      {"int by a half", Int(4), "divide", 0.5, "ERROR [Op] Invalid operation value: division by zero is not allowed"},
      {"NaN operand", Int(4), "add", kNaN, "ERROR [Op] Invalid operation value: cannot convert NaN to int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VariablesContext run;
    if (c.before) {
      ASSERT_TRUE(run.store->SetVariable("n", c.before->Value, c.before->Type));
    }
    auto cmd = NewOperation(c.operation, c.operand);
    EXPECT_FALSE(RunCommand(*cmd, run.ctx));
    auto texts = run.log->Texts();
    EXPECT_THAT(texts, Contains(c.line));
    EXPECT_EQ(texts.back(), "DEBUG [Op] Cleared resolved parameters");
    // The user line announces an updated variable, so it must not appear when nothing was written.
    EXPECT_THAT(texts, Not(Contains(::testing::StartsWith("USER"))));
  }

  // These two are turned down by Validate, before any variable is read. They share one log, which
  // is searched for each error in turn.
  VariablesContext run;
  auto cmd = NewOperation("Add", 1.0);
  EXPECT_FALSE(cmd->Validate(run.ctx));
  EXPECT_THAT(run.log->Texts(), Contains("ERROR [Op] Invalid operation type: unsupported operation type: Add"));
  auto divide = NewOperation("divide", 0.0);
  EXPECT_FALSE(divide->Validate(run.ctx));
  EXPECT_THAT(run.log->Texts(), Contains("ERROR [Op] Invalid operation value: division by zero is not allowed"));
}

// A variable name without a fallback passes Validate even when no such variable exists; the lookup
// in Execute reports it. With a fallback given, as for "p" and "c9", Validate fails when neither
// exists, and the error names the fallback.
TEST(VariableOperationTest, ResolutionFailures) {
  VariablesContext run;
  // "n" does not exist here either, yet the error is about the operand, because a missing "n"
  // alone would not fail Validate.
  auto missingValue = NewOperation({VariableSource("value", "number", "nope"),
                                    VariableSource("variable", "string", "n"), Static("operation", "string", "add")});
  auto valid = missingValue->Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), "failed to resolve value: variable not found: nope");
  EXPECT_THAT(run.log->Texts(), Contains("ERROR [Op] Failed to resolve value: variable not found: nope"));

  // Neither the variable nor its fallback exists.
  auto missingName = NewOperation({Static("value", "number", 1.0), VariableSource("variable", "string", "p", "c9"),
                                   Static("operation", "string", "add")});
  valid = missingName->Validate(run.ctx);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().What(), "failed to resolve variable name: variable not found: c9");

  // Execute without Validate resolves itself and reports the failure.
  run.log->Clear();
  // The failed Validate cached nothing, so Execute resolves again and meets the same error. The
  // result carries it unchanged, while the log entry puts its own prefix in front.
  types::ExecutionResult result = missingName->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "failed to resolve variable name: variable not found: c9");
  EXPECT_THAT(run.log->Texts(),
              Contains("ERROR [Op] Failed to resolve operation parameters: failed to resolve variable name: variable "
                       "not found: c9"));
}

// Each case breaks a single rule, so the expected error does not depend on the order of the
// checks: `variable` may not be static, `operation` may not be left out, and `operation` may not
// come from a variable.
TEST(VariableOperationTest, ConstructionChecksTheProperties) {
  struct Case {
    std::vector<core::RawProperty> raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{Static("value", "number", 1.0), Static("variable", "string", "n"), Static("operation", "string", "add")},
       "invalid variable operation command properties: invalid source type for property variable: static"},
      {{Static("value", "number", 1.0), VariableSource("variable", "string", "n")},
       "invalid variable operation command properties: required property missing: operation"},
      {{Static("value", "number", 1.0), VariableSource("variable", "string", "n"),
        VariableSource("operation", "string", "op")},
       "invalid variable operation command properties: invalid source type for property operation: variable"},
  };
  for (const Case& c : cases) {
    // Calls the factory directly, because NewOperation would record the expected refusal as a test
    // failure.
    auto cmd = NewVariableOperationCommand("op1", "Op", c.raw, "stop", "", 1, std::chrono::nanoseconds(0));
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().What(), c.error);
  }
  auto ok = NewOperation("add", 1.0);
  EXPECT_EQ(ok->Type(), "variable_operation");
  EXPECT_EQ(ok->String(), "VariableOperationCommand: Op (op1)");
  // Stays empty although three properties were passed in, so callers cannot read the raw
  // properties back from here.
  EXPECT_TRUE(ok->Properties().empty());
}

// "missing" does not exist, so the fallback "cv1" becomes the variable's name, and also the block
// the output is written to. The stored 5.0 is a float despite its integer tag, so 5 times 2 gives
// 10 with the float tag.
TEST(VariableOperationTest, FallsBackToTheCommandIdentifierAsTheVariableName) {
  VariablesContext run;
  // A create_variable command "cv1" that named its variable after itself.
  ASSERT_TRUE(run.store->SetVariable("cv1", 5.0, types::kStorageInt));
  // Seeds the output as well, so the check below proves that it is overwritten and not merely left
  // in place.
  ASSERT_TRUE(run.store->Set("cv1", "value", 5.0, types::kStorageInt));
  auto cmd = NewOperation({Static("value", "number", 2.0), VariableSource("variable", "string", "missing", "cv1"),
                           Static("operation", "string", "multiply")});
  ASSERT_TRUE(RunCommand(*cmd, run.ctx));
  EXPECT_EQ(run.store->GetVariable("cv1"), Float(10));
  // The very entry the creating command published.
  EXPECT_EQ(run.store->Get("cv1", "value"), Float(10));
  // Trying the first name must not leave a variable or an output behind under it.
  EXPECT_EQ(run.store->GetVariable("missing"), std::nullopt);
  EXPECT_EQ(run.store->Get("missing", "value"), std::nullopt);
}

// With both variables changed between Validate and Execute, the sum shows when each was read: 10 +
// 2 = 12 means the cached operand and the current value, where a cached value would give 3 and a
// fresh operand 110.
TEST(VariableOperationTest, CachesFromValidateUntilTheEndOfExecute) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{1}, types::kStorageInt));
  ASSERT_TRUE(run.store->SetVariable("step", 2.0, types::kStorageFloat));
  auto cmd = NewOperation({VariableSource("value", "number", "step"), VariableSource("variable", "string", "n"),
                           Static("operation", "string", "add")});
  ASSERT_TRUE(cmd->Validate(run.ctx));
  ASSERT_TRUE(cmd->ResolvedParams());
  EXPECT_EQ(*cmd->ResolvedParams(), (OperationParams{2.0, "n", "add"}));
  // The operand is fixed at Validate; the variable's value is read in Execute.
  ASSERT_TRUE(run.store->SetVariable("step", 100.0, types::kStorageFloat));
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{10}, types::kStorageInt));
  EXPECT_FALSE(cmd->Execute(run.ctx).Error);
  EXPECT_EQ(run.store->GetVariable("n"), Int(12));
  EXPECT_FALSE(cmd->ResolvedParams());
  // The next round resolves afresh.
  ASSERT_TRUE(RunCommand(*cmd, run.ctx));
  // The second Validate finds an empty cache and reads `step` as 100, so 12 becomes 112. A cache
  // left over from the first round would give 14.
  EXPECT_EQ(run.store->GetVariable("n"), Int(112));
}

// Cancelling after Validate means Execute starts with its parameters cached, so the test also
// shows that the cancelled way out empties the cache.
TEST(VariableOperationTest, ACancelledRunFailsBeforeReadingTheVariable) {
  VariablesContext run;
  ASSERT_TRUE(run.store->SetVariable("n", int64_t{1}, types::kStorageInt));
  auto cmd = NewOperation("add", 1.0);
  ASSERT_TRUE(cmd->Validate(run.ctx));
  run.run.Cancel();
  types::ExecutionResult result = cmd->Execute(run.ctx);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->What(), "context canceled");
  // The kind is checked besides the text, so that code can recognise a cancellation without
  // comparing messages.
  EXPECT_TRUE(result.Error->Is(base::ErrorKind::kCanceled));
  EXPECT_EQ(run.store->GetVariable("n"), Int(1));
  EXPECT_FALSE(cmd->ResolvedParams());
  auto texts = run.log->Texts();
  EXPECT_THAT(texts, Contains("WARN [Op] Variable operation cancelled - context cancelled"));
  // The cancellation check has to come before the read; this log line would give away a read that
  // came first.
  EXPECT_THAT(texts, Not(Contains("DEBUG [Op] Getting current value of variable 'n'")));
  EXPECT_EQ(texts.back(), "DEBUG [Op] Cleared resolved parameters");
}

}  // namespace
}  // namespace atomic

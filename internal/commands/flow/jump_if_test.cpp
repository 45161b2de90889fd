#include "internal/commands/flow/jump_if.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using ::testing::Not;

std::shared_ptr<JumpIfCommand> MakeJumpIf(std::vector<core::RawProperty> properties, std::string id = "c1",
                                          std::string name = "Check") {
  auto command = NewJumpIfCommand(id, name, Raw(std::move(properties)), "stop", "", 1, {});
  EXPECT_TRUE(command) << command.error().What();
  return command ? *command : nullptr;
}

// Both operands read from the store, so that every kind of value (integers
// included, which the document never holds) reaches the command unchanged.
std::shared_ptr<JumpIfCommand> CompareStored(const std::string& op, const std::string& target = "hit") {
  return MakeJumpIf({Reference("leftOperand", "ops", "left"), Static("operator", "string", op),
                     Reference("rightOperand", "ops", "right"), Static("target_block_id", "string", target)});
}

TEST(FormatOperandTest, WritesEachKindForTheEvaluator) {
  struct Case {
    types::Value value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {types::Value(), "null"},
      {true, "true"},
      {false, "false"},
      {int64_t{42}, "42"},
      {int64_t{-7}, "-7"},
      {INT64_MIN, "-9223372036854775808"},
      {2.0, "2"},
      {0.1, "0.1"},
      {1e-6, "0.000001"},
      {1e21, "1000000000000000000000"},
      {-2.5, "-2.5"},
      {1e6, "1000000"},
      {"42", "42"},
      {"-5", "-5"},
      {"+5", "+5"},
      {"1e5", "1e5"},
      {"Inf", "Inf"},
      {"nan", "nan"},
      {"1e400", "\"1e400\""},  // out of range: not a float
      {"42\n", "\"42\n\""},
      {" 42", "\" 42\""},
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"it's", R"("it\'s")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {types::Value(types::ValueList{1.0, "a"}), "[1 a]"},
      {types::Value(types::ValueMap{{"k", 2.0}}), "map[k:2]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatOperand(c.value), c.text) << types::FormatValue(c.value);
  }
  EXPECT_EQ(formatOperand(std::nan("")), "NaN");
  EXPECT_EQ(formatOperand(-HUGE_VAL), "-Inf");
  EXPECT_EQ(formatExpression(5.0, "==", "5"), "5 == 5");
  EXPECT_EQ(formatExpression("abc", "<", "abd"), R"("abc" < "abd")");
}

enum class Outcome { kJump, kNoJump, kParseError, kEvalError };

struct ConditionCase {
  types::Value left;
  std::string op;
  types::Value right;
  std::string expression;
  Outcome outcome;
};

TEST(JumpIfTest, ConditionTable) {
  const std::vector<ConditionCase> cases = {
      // A number and the same number read as text.
      {5.0, "==", "5", "5 == 5", Outcome::kJump},
      {"abc", "<", "abd", R"("abc" < "abd")", Outcome::kJump},
      {10.0, ">", "abc", R"(10 > "abc")", Outcome::kEvalError},
      {true, "==", false, "true == false", Outcome::kNoJump},
      {true, ">", false, "true > false", Outcome::kEvalError},
      {true, "!=", false, "true != false", Outcome::kJump},
      {"true", "==", true, R"("true" == true)", Outcome::kNoJump},
      {types::Value(), "==", 5.0, "null == 5", Outcome::kEvalError},
      {"1e5", "==", 100000.0, "1e5 == 100000", Outcome::kParseError},
      {"+5", "==", 5.0, "+5 == 5", Outcome::kParseError},
      {"Inf", ">", 5.0, "Inf > 5", Outcome::kEvalError},
      {std::nan(""), "==", 1.0, "NaN == 1", Outcome::kEvalError},
      {"-5", "<", 0.0, "-5 < 0", Outcome::kJump},
      {"-5", "==", int64_t{-5}, "-5 == -5", Outcome::kJump},
      {"42\n", "==", 42.0, "\"42\n\" == 42", Outcome::kNoJump},
      {"42\n", "<", 50.0, "\"42\n\" < 50", Outcome::kEvalError},
      {2.0, "==", int64_t{2}, "2 == 2", Outcome::kJump},
      {0.1, "<", 0.2, "0.1 < 0.2", Outcome::kJump},
      {1e-6, ">", 0.0, "0.000001 > 0", Outcome::kJump},
      {1e21, ">=", 1e21, "1000000000000000000000 >= 1000000000000000000000", Outcome::kJump},
      {int64_t{7}, "<=", 6.5, "7 <= 6.5", Outcome::kNoJump},
      {"b", ">", "B", R"("b" > "B")", Outcome::kJump},
      // Quotes and backslashes inside texts stay inside their literal.
      {"it's", "==", "it's", R"("it\'s" == "it\'s")", Outcome::kJump},
      {R"(a"b)", "!=", "a'b", R"("a\"b" != "a\'b")", Outcome::kJump},
      {R"(back\slash)", "==", R"(back\slash)", R"("back\\slash" == "back\\slash")", Outcome::kJump},
      {"\\", "==", "\\", R"("\\" == "\\")", Outcome::kJump},
      {R"(x" == "x)", "==", "y", R"("x\" == \"x" == "y")", Outcome::kNoJump},
      // Dates and times compare as instants, not as texts.
      {"2024-01-02", "<", "2024-01-03", R"("2024-01-02" < "2024-01-03")", Outcome::kJump},
      {"2024-01-02T10:00:00Z", "==", "2024-01-02 11:00:00+01:00",
       R"("2024-01-02T10:00:00Z" == "2024-01-02 11:00:00+01:00")", Outcome::kJump},
      {"1970-01-01T00:01:00Z", "==", 60.0, R"("1970-01-01T00:01:00Z" == 60)", Outcome::kJump},
      {"10:30AM", ">", "9:15AM", R"("10:30AM" > "9:15AM")", Outcome::kJump},
      {"12:30PM", ">", "1:00AM", R"("12:30PM" > "1:00AM")", Outcome::kJump},
      // A list is written in its default form, which is no operand.
      {types::Value(types::ValueList{1.0, 2.0}), "==", 1.0, "[1 2] == 1", Outcome::kParseError},
  };

  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.expression);
    RunFixture f;
    f.Put("ops", "left", c.left);
    f.Put("ops", "right", c.right);
    auto skipped = Plain("skipped");
    auto hit = Plain("hit");
    auto check = CompareStored(c.op);
    ASSERT_NE(check, nullptr);

    base::Status st = f.Run({check, skipped, hit});

    EXPECT_THAT(f.LinesOf("Check"), Contains("DEBUG Evaluating expression: " + c.expression));
    switch (c.outcome) {
      case Outcome::kJump:
        ASSERT_TRUE(st) << st.error().What();
        EXPECT_EQ(skipped->executes, 0);
        EXPECT_EQ(hit->executes, 1);
        EXPECT_THAT(f.LinesOf("Check"), Contains("USER ✅ Condition is true, jumping to: hit"));
        break;
      case Outcome::kNoJump:
        ASSERT_TRUE(st) << st.error().What();
        EXPECT_EQ(skipped->executes, 1);
        EXPECT_THAT(f.LinesOf("Check"), Contains("USER ℹ️ Condition is false, continuing to next command"));
        break;
      case Outcome::kParseError:
        ASSERT_FALSE(st);
        EXPECT_THAT(st.error().What(), HasSubstr("command execution failed: command validation failed for c1: "
                                                 "invalid condition expression: "));
        EXPECT_EQ(skipped->executes, 0);
        break;
      case Outcome::kEvalError:
        ASSERT_FALSE(st);
        EXPECT_THAT(st.error().What(), HasSubstr("command execution failed: command validation failed for c1: "
                                                 "failed to evaluate condition: "));
        EXPECT_EQ(skipped->executes, 0);
        break;
    }
  }
}

TEST(JumpIfTest, UnknownWordsNameTheWord) {
  RunFixture f;
  f.Put("ops", "left", types::Value());
  f.Put("ops", "right", 5.0);
  base::Status st = f.Run({CompareStored("==")});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(),
            "command execution failed: command validation failed for c1: failed to evaluate condition: "
            "unknown name null");
  EXPECT_THAT(f.LinesOf("Check"), Contains("ERROR Failed to evaluate condition: unknown name null"));
  EXPECT_THAT(f.LinesOf("Check"), Contains("ERROR Validation failed: failed to evaluate condition: unknown name null"));
}

TEST(JumpIfTest, LogsEachStepOfAVisit) {
  RunFixture f;
  auto check = MakeJumpIf({Static("leftOperand", "float", 5.0), Static("operator", "string", "=="),
                           Static("rightOperand", "float", 5.0), Static("target_block_id", "string", "end")});
  ASSERT_TRUE(f.Run({check, Plain("end")}));
  EXPECT_THAT(
      f.LinesOf("Check"),
      ElementsAre("DEBUG Validating command", "DEBUG Resolving parameters", "DEBUG Resolved left operand: 5",
                  "DEBUG Resolved operator: ==", "DEBUG Resolved right operand: 5",
                  "DEBUG Resolved target block ID: end", "DEBUG Evaluating expression: 5 == 5",
                  "DEBUG Condition evaluation result: true", "DEBUG Validation successful", "DEBUG Starting execution",
                  "DEBUG Using cached parameters", "USER 🔍 Evaluating condition: 5 == 5",
                  "USER ✅ Condition is true, jumping to: end", "DEBUG Clearing resolved parameters"));
}

TEST(JumpIfTest, ConditionLineShowsTheValuesInTheirDefaultForm) {
  RunFixture f;
  f.Put("ops", "left", 1e6);
  f.Put("ops", "right", "it's");
  ASSERT_TRUE(f.Run({CompareStored("!="), Plain("hit")}));
  EXPECT_THAT(f.LinesOf("Check"), Contains("USER 🔍 Evaluating condition: 1e+06 != it's"));
  EXPECT_THAT(f.LinesOf("Check"), Contains(R"(DEBUG Evaluating expression: 1000000 != "it\'s")"));
}

TEST(JumpIfTest, OperatorIsCheckedBeforeTheRightOperandIsResolved) {
  for (const std::string op : {"=", "=<", "<>", "", " =="}) {
    SCOPED_TRACE(op);
    RunFixture f;
    auto check =
        MakeJumpIf({Static("leftOperand", "float", 5.0), Static("operator", "string", op),
                    Reference("rightOperand", "missing", "value"), Static("target_block_id", "string", "end")});
    base::Status st = f.Run({check});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(),
              "command execution failed: command validation failed for c1: unsupported operator: " + op);
    EXPECT_THAT(f.LinesOf("Check"), Contains("ERROR Unsupported operator: unsupported operator: " + op));
    EXPECT_THAT(f.LinesOf("Check"), Not(Contains(HasSubstr("right operand"))));
  }
}

TEST(JumpIfTest, ResolutionFailuresInOrder) {
  struct Case {
    std::vector<core::RawProperty> properties;
    std::string error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{Reference("leftOperand", "c0", "count"), Static("operator", "string", "=>"),
        Reference("rightOperand", "c9", "x"), Static("target_block_id", "string", "end")},
       "failed to resolve left operand: reference not found: c0.count",
       "ERROR Failed to resolve left operand: reference not found: c0.count"},
      {{Static("leftOperand", "float", 1.0), Static("operator", "string", "=="), Reference("rightOperand", "c9", "x"),
        Static("target_block_id", "string", "end")},
       "failed to resolve right operand: reference not found: c9.x",
       "ERROR Failed to resolve right operand: reference not found: c9.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunFixture f;
    base::Status st = f.Run({MakeJumpIf(c.properties)});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(), "command execution failed: command validation failed for c1: " + c.error);
    EXPECT_THAT(f.LinesOf("Check"), Contains(c.line));
    EXPECT_THAT(f.LinesOf("Check"), Contains("ERROR Validation failed: " + c.error));
  }
}

TEST(JumpIfTest, VariableAndArgumentSourcesAreOperands) {
  RunFixture f;
  ASSERT_TRUE(f.processor->Storage()->SetVariable("n", int64_t{3}, types::kStorageInt));
  f.Put("a1", "limit", 3.0);
  auto check = MakeJumpIf({core::MakeRawProperty("leftOperand", "number", "variable", {}, "", "n"),
                           Static("operator", "string", "=="),
                           core::MakeRawProperty("rightOperand", "number", "argument", {}, "a1", "limit"),
                           Static("target_block_id", "string", "hit")});
  auto skipped = Plain("skipped");
  ASSERT_TRUE(f.Run({check, skipped, Plain("hit")}));
  EXPECT_EQ(skipped->executes, 0);
}

TEST(JumpIfTest, RevisitEvaluatesCurrentValues) {
  RunFixture f;
  // Counts up in the store; the condition loops back while the count is below 3.
  auto counter = std::make_shared<FakeCommand>("count");
  counter->execute = [](const types::ExecutionContext& ctx) {
    auto current = ctx.Storage->Get("count", "n");
    const int64_t n = current ? current->GetInt().value_or(0) : 0;
    (void)ctx.Storage->Set("count", "n", n + 1, types::kStorageInt);
    return types::NewExecutionResult();
  };
  auto loop = MakeJumpIf({Reference("leftOperand", "count", "n"), Static("operator", "string", "<"),
                          Static("rightOperand", "float", 3.0), Static("target_block_id", "string", "count")},
                         "loop", "Loop");
  auto after = Plain("after");

  ASSERT_TRUE(f.Run({counter, loop, after}));
  EXPECT_EQ(counter->executes, 3);
  EXPECT_EQ(after->executes, 1);
  std::vector<std::string> evaluated;
  for (const std::string& line : f.LinesOf("Loop")) {
    if (line.starts_with("DEBUG Evaluating expression: ")) evaluated.push_back(line);
  }
  EXPECT_THAT(evaluated, ElementsAre("DEBUG Evaluating expression: 1 < 3", "DEBUG Evaluating expression: 2 < 3",
                                     "DEBUG Evaluating expression: 3 < 3"));
}

TEST(JumpIfTest, EmptyTargetReportsTheJumpAndContinues) {
  RunFixture f;
  auto check = MakeJumpIf({Static("leftOperand", "float", 1.0), Static("operator", "string", "=="),
                           Static("rightOperand", "float", 1.0), Static("target_block_id", "string", types::Value())});
  auto next = Plain("next");
  ASSERT_TRUE(f.Run({check, next}));
  EXPECT_EQ(next->executes, 1);
  EXPECT_THAT(f.LinesOf("Check"), Contains("DEBUG Resolved target block ID: "));
  EXPECT_THAT(f.LinesOf("Check"), Contains("USER ✅ Condition is true, jumping to: "));
}

TEST(JumpIfTest, ExecuteWithoutValidateResolvesItselfAndFailsThroughTheResult) {
  RunFixture f;
  types::ExecutionContext ctx(f.ctx);
  ctx.Logger = f.log;
  ctx.Storage = f.processor->Storage();
  ctx.Resolver = std::make_shared<engine::ProcessesPropertyResolver>(ctx.Storage, internal::utils::Logger());

  auto check = MakeJumpIf({Static("leftOperand", "float", 2.0), Static("operator", "string", ">"),
                           Static("rightOperand", "float", 1.0), Static("target_block_id", "string", "t")});
  types::ExecutionResult result = check->Execute(ctx);
  EXPECT_TRUE(result.Success);
  EXPECT_EQ(result.JumpToLabel, "t");
  // The cache went with that Execute: the next one resolves again.
  (void)check->Execute(ctx);
  EXPECT_THAT(f.LinesOf("Check"), Not(Contains("DEBUG Using cached parameters")));

  auto broken = MakeJumpIf({Static("leftOperand", "float", 2.0), Static("operator", "string", ">"),
                            Static("rightOperand", "string", "x"), Static("target_block_id", "string", "t")},
                           "c2", "Broken");
  result = broken->Execute(ctx);
  EXPECT_FALSE(result.Success);
  ASSERT_TRUE(result.Error);
  EXPECT_THAT(result.Error->What(), HasSubstr("failed to resolve parameters: failed to evaluate condition: "));
  EXPECT_THAT(f.LinesOf("Broken"), Contains(HasSubstr("ERROR Failed to resolve parameters: failed to evaluate")));
  EXPECT_THAT(f.LinesOf("Broken"), Not(Contains("DEBUG Clearing resolved parameters")));
}

TEST(NewJumpIfCommandTest, ChecksTheProperties) {
  const auto left = Static("leftOperand", "float", 1.0);
  const auto op = Static("operator", "string", "==");
  const auto right = Static("rightOperand", "float", 1.0);
  const auto target = Static("target_block_id", "string", "t");
  struct Case {
    core::RawProperties raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "invalid jumpIf command properties: raw properties cannot be nil"},
      {Raw({left, right, target}), "invalid jumpIf command properties: required property missing: operator"},
      {Raw({left, Reference("operator", "c0", "op"), right, target}),
       "invalid jumpIf command properties: invalid source type for property operator: reference"},
      {Raw({left, op, right, Reference("target_block_id", "c0", "t")}),
       "invalid jumpIf command properties: invalid source type for property target_block_id: reference"},
      {Raw({Static("leftOperand", "boolean", types::Value()), op, right, target}),
       "invalid jumpIf command properties: invalid value for leftOperand: value must be a boolean"},
  };
  for (const Case& c : cases) {
    auto command = NewJumpIfCommand("c1", "Check", c.raw, "stop", "", 1, {});
    ASSERT_FALSE(command) << c.error;
    EXPECT_EQ(command.error().What(), c.error);
  }

  auto command = NewJumpIfCommand("c1", "Check", Raw({left, op, right, target}), "skip", "c7", 4, {});
  ASSERT_TRUE(command) << command.error().What();
  EXPECT_EQ((*command)->Type(), "jump_if");
  EXPECT_EQ((*command)->String(), "JumpIfCommand: Check (c1)");
  EXPECT_TRUE((*command)->Properties().empty());
  EXPECT_EQ((*command)->ParsedProperties().size(), 4u);
  EXPECT_EQ(*(*command)->GetErrorConfig(), (types::ErrorConfig{"skip", "c7", 4, {}}));
}

}  // namespace
}  // namespace flow

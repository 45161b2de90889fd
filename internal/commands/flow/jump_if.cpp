#include "internal/commands/flow/jump_if.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/commands/core/command_log.h"
#include "internal/commands/flow/evaluator.h"
#include "internal/commands/flow/lines.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/value_format.h"

namespace flow {
namespace {

constexpr const char* kLeft = "leftOperand";
constexpr const char* kRight = "rightOperand";
constexpr const char* kOperator = "operator";
constexpr const char* kTarget = "target_block_id";

// Only the parser's check of the document's own type applies to the
// operands; "any" is the definitions' label for them.
constexpr const char* kAnyType = "any";

std::vector<types::PropertyDefinition> JumpIfDefinitions() {
  const std::vector<std::string> operandSources = {
      std::string(types::kSourceStatic), std::string(types::kSourceReference), std::string(types::kSourceVariable)};
  const std::vector<std::string> staticOnly = {std::string(types::kSourceStatic)};
  return {
      {kLeft, kAnyType, true, {}, operandSources},
      {kRight, kAnyType, true, {}, operandSources},
      {kOperator, std::string(types::kPropertyString), true, {}, staticOnly},
      {kTarget, std::string(types::kPropertyString), true, {}, staticOnly},
  };
}

bool IsSupportedOperator(std::string_view op) {
  return std::find(kJumpIfOperators.begin(), kJumpIfOperators.end(), op) != kJumpIfOperators.end();
}

}  // namespace

std::string formatOperand(const types::Value& value) {
  switch (value.Kind()) {
    case types::ValueKind::kNull:
      return "null";
    case types::ValueKind::kBool:
      return *value.AsBool() ? "true" : "false";
    case types::ValueKind::kInt:
      return fmt::format("{}", *value.AsInt());
    case types::ValueKind::kFloat:
      return base::FormatFloatPlain(*value.AsFloat());
    case types::ValueKind::kString: {
      const std::string& text = *value.AsString();
      if (base::ParseFloat(text)) return text;
      return QuoteString(text);
    }
    default:
      return types::FormatValue(value);
  }
}

std::string formatExpression(const types::Value& left, std::string_view op, const types::Value& right) {
  return fmt::format("{} {} {}", formatOperand(left), op, formatOperand(right));
}

JumpIfCommand::JumpIfCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                             types::PropertyMap properties)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandJumpIf, std::move(errorConfig),
                       std::move(properties), kFlowLines) {}

// The order of the steps fixes which failure a faulty command reports: the
// operator is checked before the right operand is resolved.
base::Result<JumpIfParams> JumpIfCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                       const core::CommandLog& log) {
  types::PropertyResolver& resolver = *ctx.Resolver;
  JumpIfParams params;

  auto left = resolver.Resolve(ctx, Property(kLeft));
  if (!left) {
    log.Error(left.error(), "Failed to resolve left operand");
    return base::Fail(base::Error::Wrap("failed to resolve left operand: ", left.error()));
  }
  params.LeftValue = std::move(left->Value);
  log.Debug("Resolved left operand: {}", params.LeftValue);

  auto op = resolver.ResolveString(ctx, Property(kOperator));
  if (!op) {
    log.Error(op.error(), "Failed to resolve operator");
    return base::Fail(base::Error::Wrap("failed to resolve operator: ", op.error()));
  }
  params.Operator = std::move(*op);
  log.Debug("Resolved operator: {}", params.Operator);

  if (!IsSupportedOperator(params.Operator)) {
    base::Error err = base::Errorf("unsupported operator: {}", params.Operator);
    log.Error(err, "Unsupported operator");
    return base::Fail(std::move(err));
  }

  auto right = resolver.Resolve(ctx, Property(kRight));
  if (!right) {
    log.Error(right.error(), "Failed to resolve right operand");
    return base::Fail(base::Error::Wrap("failed to resolve right operand: ", right.error()));
  }
  params.RightValue = std::move(right->Value);
  log.Debug("Resolved right operand: {}", params.RightValue);

  auto target = resolver.ResolveString(ctx, Property(kTarget));
  if (!target) {
    log.Error(target.error(), "Failed to resolve jump block ID");
    return base::Fail(base::Error::Wrap("failed to resolve jump block ID: ", target.error()));
  }
  params.target_block_id = std::move(*target);
  log.Debug("Resolved target block ID: {}", params.target_block_id);

  const std::string expression = formatExpression(params.LeftValue, params.Operator, params.RightValue);
  log.Debug("Evaluating expression: {}", expression);

  auto parsed = ParseExpression(expression);
  if (!parsed) {
    log.Error(parsed.error(), "Invalid condition expression");
    return base::Fail(base::Error::Wrap("invalid condition expression: ", parsed.error()));
  }
  auto result = parsed->Evaluate();
  if (!result) {
    log.Error(result.error(), "Failed to evaluate condition");
    return base::Fail(base::Error::Wrap("failed to evaluate condition: ", result.error()));
  }
  const bool* condition = std::get_if<bool>(&*result);
  if (condition == nullptr) {
    base::Error err("condition result is not a boolean");
    log.Error(err, "Invalid condition result type");
    return base::Fail(std::move(err));
  }
  params.Result = *condition;
  log.Debug("Condition evaluation result: {}", params.Result);

  return params;
}

types::ExecutionResult JumpIfCommand::Run(const types::ExecutionContext&, const JumpIfParams& p,
                                          const core::CommandLog& log) {
  log.User("🔍 Evaluating condition: {} {} {}", p.LeftValue, p.Operator, p.RightValue);
  if (p.Result) {
    // An empty target still reports the jump; the interpreter then goes on
    // with the next command.
    log.User("✅ Condition is true, jumping to: {}", p.target_block_id);
    return types::NewExecutionResult(types::WithJumpToLabel(p.target_block_id));
  }
  log.User("ℹ️ Condition is false, continuing to next command");
  return types::NewExecutionResult();
}

std::string JumpIfCommand::String() const { return fmt::format("JumpIfCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<JumpIfCommand>> NewJumpIfCommand(const std::string& id, const std::string& name,
                                                              const core::RawProperties& rawProperties,
                                                              types::ErrorAction errorAction,
                                                              std::string errorTargetBlockId, int64_t maxRetries,
                                                              std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<JumpIfCommand>(
      JumpIfDefinitions(), "invalid jumpIf command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace flow

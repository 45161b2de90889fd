#include "internal/commands/atomic/variable_operation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/commands/atomic/integer_arithmetic.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value_format.h"

namespace atomic {

namespace {

constexpr std::string_view kValue = "value";
constexpr std::string_view kVariable = "variable";
constexpr std::string_view kOperation = "operation";
// The key of the output written into the block named by the variable.
constexpr std::string_view kOutputValue = "value";

constexpr std::string_view kAdd = "add";
constexpr std::string_view kSet = "set";
constexpr std::string_view kSubtract = "subtract";
constexpr std::string_view kMultiply = "multiply";
constexpr std::string_view kDivide = "divide";
constexpr std::array<std::string_view, 5> kOperations = {kAdd, kSet, kSubtract, kMultiply, kDivide};

std::vector<types::PropertyDefinition> Definitions() {
  return {
      {std::string(kValue),
       std::string(types::kPropertyNumber),
       true,
       {},
       {std::string(types::kSourceStatic), std::string(types::kSourceReference), std::string(types::kSourceVariable)}},
      {std::string(kVariable), std::string(types::kPropertyString), true, {}, {std::string(types::kSourceVariable)}},
      {std::string(kOperation), std::string(types::kPropertyString), true, {}, {std::string(types::kSourceStatic)}},
  };
}

base::Error DivisionByZero() { return base::Error("division by zero is not allowed"); }

}  // namespace

OperationOutcome performFloatOperation(double current, const OperationParams& params) {
  const double v = params.Value;
  double next = current;
  if (params.Operation == kAdd) next = current + v;
  if (params.Operation == kSet) next = v;
  if (params.Operation == kSubtract) next = current - v;
  if (params.Operation == kMultiply) next = current * v;
  if (params.Operation == kDivide) next = current / v;
  return OperationOutcome{next, types::kStorageFloat};
}

base::Result<OperationOutcome> performIntOperation(int64_t current, const OperationParams& params) {
  std::optional<int64_t> operand = TruncateToInt64(params.Value);
  if (!operand) return base::Fail(base::Errorf("cannot convert {} to int", types::FormatValue(params.Value)));
  int64_t next = current;
  if (params.Operation == kAdd) next = WrappingAdd(current, *operand);
  if (params.Operation == kSet) next = *operand;
  if (params.Operation == kSubtract) next = WrappingSub(current, *operand);
  if (params.Operation == kMultiply) next = WrappingMul(current, *operand);
  if (params.Operation == kDivide) {
    if (*operand == 0) return base::Fail(DivisionByZero());
    next = WrappingDiv(current, *operand);
  }
  return OperationOutcome{next, types::kStorageInt};
}

VariableOperationCommand::VariableOperationCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                   types::PropertyMap properties)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandVariableOperation, std::move(errorConfig),
                       std::move(properties),
                       {.Cached = "Using cached operation parameters",
                        .Resolving = "Resolving operation parameters",
                        .ResolveFailed = "Failed to resolve operation parameters",
                        .Cleared = "Cleared resolved parameters"}) {}

base::Result<OperationParams> VariableOperationCommand::resolveOperationParams(const types::ExecutionContext& ctx) {
  return Resolved(ctx);
}

base::Result<OperationParams> VariableOperationCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                                     const core::CommandLog&) {
  base::Result<double> value = ctx.Resolver->ResolveFloat(ctx, Property(kValue));
  if (!value) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve value", Name()), value.error());
    return base::Fail(base::Wrapf(value.error(), "failed to resolve value: "));
  }
  base::Result<std::string> variable = ctx.Resolver->ResolveVariableName(ctx, Property(kVariable));
  if (!variable) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve variable name", Name()), variable.error());
    return base::Fail(base::Wrapf(variable.error(), "failed to resolve variable name: "));
  }
  base::Result<std::string> operation = ctx.Resolver->ResolveString(ctx, Property(kOperation));
  if (!operation) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve operation type", Name()), operation.error());
    return base::Fail(base::Wrapf(operation.error(), "failed to resolve operation type: "));
  }
  if (std::find(kOperations.begin(), kOperations.end(), *operation) == kOperations.end()) {
    base::Error err = base::Errorf("unsupported operation type: {}", *operation);
    ctx.Logger->Error(fmt::format("[{}] Invalid operation type", Name()), err);
    return base::Fail(std::move(err));
  }
  // -0 equals 0 here as well.
  if (*operation == kDivide && *value == 0) {
    ctx.Logger->Error(fmt::format("[{}] Invalid operation value", Name()), DivisionByZero());
    return base::Fail(DivisionByZero());
  }

  OperationParams params{*value, std::move(*variable), std::move(*operation)};
  ctx.Logger->Debug(fmt::format("[{}] Successfully resolved operation parameters: value={}, variable={}, operation={}",
                                Name(), base::FormatFloatFixed(params.Value, 2), params.VariableName,
                                params.Operation));
  return params;
}

types::ExecutionResult VariableOperationCommand::Run(const types::ExecutionContext& ctx, const OperationParams& params,
                                                     const core::CommandLog&) {
  if (base::OptionalError cancelled = ctx.Err()) {
    ctx.Logger->Warn(fmt::format("[{}] Variable operation cancelled - context cancelled", Name()));
    return types::NewExecutionResult(types::WithError(std::move(*cancelled)));
  }

  const std::string& name = params.VariableName;
  ctx.Logger->Debug(fmt::format("[{}] Getting current value of variable '{}'", Name(), name));
  std::optional<types::TypedValue> current = ctx.Storage->GetVariable(name);
  if (!current) {
    base::Error err = base::Errorf("variable {} does not exist", name);
    ctx.Logger->Error(fmt::format("[{}] Variable not found", Name()), err);
    return types::NewExecutionResult(types::WithError(std::move(err)));
  }
  const types::Value& old = current->Value;
  ctx.Logger->Debug(fmt::format("[{}] Current value of '{}' is {}", Name(), name, old));

  OperationOutcome outcome;
  if (std::optional<double> f = old.AsFloat()) {
    ctx.Logger->Debug(fmt::format("[{}] Variable is float type, performing float operation", Name()));
    outcome = performFloatOperation(*f, params);
  } else if (std::optional<int64_t> i = old.AsInt()) {
    ctx.Logger->Debug(fmt::format("[{}] Variable is integer type, performing integer operation", Name()));
    base::Result<OperationOutcome> computed = performIntOperation(*i, params);
    if (!computed) {
      ctx.Logger->Error(fmt::format("[{}] Invalid operation value", Name()), computed.error());
      return types::NewExecutionResult(types::WithError(std::move(computed.error())));
    }
    outcome = std::move(*computed);
  } else {
    base::Error err = base::Errorf("variable {} is not numeric (type: {})", name, old.TypeName());
    ctx.Logger->Error(fmt::format("[{}] Invalid variable type", Name()), err);
    return types::NewExecutionResult(types::WithError(std::move(err)));
  }

  ctx.Logger->Debug(fmt::format("[{}] Updating variable '{}' with new value {}", Name(), name, outcome.Value));
  (void)ctx.Storage->SetVariable(name, outcome.Value, outcome.Type);
  (void)ctx.Storage->Set(name, std::string(kOutputValue), outcome.Value, outcome.Type);
  ctx.Logger->User(fmt::format("[{}] \u2705 Variable '{}' updated: {} \u2192 {} ({})", Name(), name, old, outcome.Value,
                               params.Operation));
  return types::NewExecutionResult();
}

base::Status VariableOperationCommand::Cleanup(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Cleanup called (no action needed)", Name()));
  return base::Ok();
}

std::string VariableOperationCommand::String() const {
  return fmt::format("VariableOperationCommand: {} ({})", Name(), ID());
}

base::Result<std::shared_ptr<VariableOperationCommand>> NewVariableOperationCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<VariableOperationCommand>(
      Definitions(), "invalid variable operation command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

#include "internal/commands/atomic/counter_variables.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/atomic/integer_arithmetic.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value_format.h"

namespace atomic {

namespace {

constexpr std::string_view kVariableName = "variableName";
constexpr std::string_view kInitialValue = "initialValue";
constexpr std::string_view kDecrementValue = "decrementValue";
constexpr std::string_view kIncrementValue = "incrementValue";

types::PropertyDefinition Definition(std::string_view name, bool required, types::Value defaultValue = {}) {
  return types::PropertyDefinition{std::string(name),
                                   std::string(types::kPropertyNumber),
                                   required,
                                   std::move(defaultValue),
                                   {std::string(types::kSourceStatic)}};
}

types::PropertyDefinition NameDefinition() {
  return types::PropertyDefinition{std::string(kVariableName),
                                   std::string(types::kPropertyString),
                                   true,
                                   types::Value(),
                                   {std::string(types::kSourceStatic)}};
}

// Moves the variable `name` by `amount` and answers the value it held. The
// stored value's kind decides: a float stays a float, an integer wraps.
base::Result<types::Value> StepVariable(types::Storage& storage, const std::string& name, int64_t amount, bool down) {
  std::optional<types::TypedValue> current = storage.GetVariable(name);
  if (!current) return base::Fail(base::Errorf("variable {} does not exist", name));
  const types::Value& old = current->Value;
  if (std::optional<double> f = old.AsFloat()) {
    const double delta = static_cast<double>(amount);
    const double next = down ? *f - delta : *f + delta;
    (void)storage.SetVariable(name, next, types::kStorageFloat);
    return old;
  }
  if (std::optional<int64_t> i = old.AsInt()) {
    const int64_t next = down ? WrappingSub(*i, amount) : WrappingAdd(*i, amount);
    (void)storage.SetVariable(name, next, types::kStorageInt);
    return old;
  }
  return base::Fail(base::Errorf("variable {} is not numeric", name));
}

// The variable as it reads now; absent prints as "<nil>".
types::Value ReadBack(types::Storage& storage, const std::string& name) {
  std::optional<types::TypedValue> now = storage.GetVariable(name);
  if (!now) return types::Value();
  return now->Value;
}

}  // namespace

// --- createVariable ---------------------------------------------------------

CreateVariableCommand::CreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                             types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandCreateVariable, std::move(errorConfig),
                    std::move(properties)) {}

types::ExecutionResult CreateVariableCommand::Execute(const types::ExecutionContext& ctx) {
  const types::Property& nameProperty = Property(kVariableName);
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, nameProperty);
  if (!name) {
    ctx.Logger->Error(fmt::format("Failed to resolve variable name: {}", nameProperty.String()), name.error());
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  const types::Property& valueProperty = Property(kInitialValue);
  base::Result<int64_t> initial = ctx.Resolver->ResolveInt(ctx, valueProperty);
  if (!initial) {
    ctx.Logger->Error(fmt::format("Failed to resolve initial value: {} for variable {}", valueProperty.String(), *name),
                      initial.error());
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(initial.error(), "failed to resolve initial value: ")));
  }
  if (ctx.Storage->GetVariable(*name)) {
    ctx.Logger->Error(fmt::format("Variable {} already exists", *name), std::nullopt);
    return types::NewExecutionResult();
  }
  (void)ctx.Storage->SetVariable(*name, *initial, types::kStorageInt);
  ctx.Logger->Info(fmt::format("Created variable {} with initial value {}", *name, *initial));
  return types::NewExecutionResult();
}

base::Status CreateVariableCommand::Validate(const types::ExecutionContext& ctx) {
  const types::Property& nameProperty = Property(kVariableName);
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, nameProperty);
  if (!name) {
    ctx.Logger->Error(fmt::format("Failed to resolve variable name: {}", nameProperty.String()), name.error());
    return base::Fail("variable name is required and must be resolvable");
  }
  return base::Ok();
}

std::string CreateVariableCommand::String() const {
  return fmt::format("CreateVariableCommand: {} ({})", Name(), ID());
}

// --- the steps --------------------------------------------------------------

VariableStepCommand::VariableStepCommand(std::string id, std::string name, std::string_view type,
                                         types::ErrorConfig errorConfig, types::PropertyMap properties,
                                         VariableStep step)
    : ParsedCommand(std::move(id), std::move(name), type, std::move(errorConfig), std::move(properties)), step_(step) {}

types::ExecutionResult VariableStepCommand::Execute(const types::ExecutionContext& ctx) {
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, Property(kVariableName));
  if (!name) {
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  const types::Property& amountProperty = Property(step_.AmountProperty);
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, amountProperty);
  if (!amount) {
    if (step_.LogsAmountFailure) {
      ctx.Logger->Error(fmt::format("Failed to resolve {}: {}", step_.AmountLabel, amountProperty.String()),
                        amount.error());
    }
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(amount.error(), "failed to resolve {}: ", step_.AmountLabel)));
  }
  base::Result<types::Value> old = StepVariable(*ctx.Storage, *name, *amount, step_.Down);
  if (!old) return types::NewExecutionResult(types::WithError(std::move(old.error())));
  ctx.Logger->Info(StepLine(*name, *amount, *old, ReadBack(*ctx.Storage, *name)));
  return types::NewExecutionResult();
}

base::Status VariableStepCommand::Validate(const types::ExecutionContext& ctx) {
  if (!ctx.Resolver->ResolveString(ctx, Property(kVariableName))) {
    return base::Fail("variable name is required and must be resolvable");
  }
  const types::Property& amountProperty = Property(step_.AmountProperty);
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, amountProperty);
  if (!amount || *amount <= 0) {
    if (step_.LogsAmountFailure) {
      ctx.Logger->Error(fmt::format("Failed to resolve {}: {}", step_.AmountLabel, amountProperty.String()),
                        amount ? base::OptionalError() : base::OptionalError(amount.error()));
    }
    return base::Fail(base::Errorf("{} must be positive and resolvable", step_.AmountLabel));
  }
  return base::Ok();
}

// --- decrementVariable ------------------------------------------------------

DecrementVariableByCommand::DecrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                       types::PropertyMap properties)
    : VariableStepCommand(std::move(id), std::move(name), types::kCommandDecrementVariable, std::move(errorConfig),
                          std::move(properties),
                          {.AmountProperty = kDecrementValue,
                           .AmountLabel = "decrement value",
                           .Down = true,
                           .LogsAmountFailure = true}) {}

std::string DecrementVariableByCommand::StepLine(const std::string& variable, int64_t amount, const types::Value& old,
                                                 const types::Value& now) const {
  return fmt::format("Decremented variable {} by {}. Old value: {}, New value: {}", variable, amount, old, now);
}

std::string DecrementVariableByCommand::String() const {
  return fmt::format("DecrementVariableByCommand: {} ({})", Name(), ID());
}

// --- incrementVariable ------------------------------------------------------

IncrementVariableByCommand::IncrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                       types::PropertyMap properties)
    : VariableStepCommand(std::move(id), std::move(name), types::kCommandIncrementVariable, std::move(errorConfig),
                          std::move(properties),
                          {.AmountProperty = kIncrementValue, .AmountLabel = "increment value"}) {}

std::string IncrementVariableByCommand::StepLine(const std::string& variable, int64_t amount, const types::Value&,
                                                 const types::Value& now) const {
  return fmt::format("CMD: {} >> Variable {} incremented by {}. New value: {}", Name(), variable, amount, now);
}

std::string IncrementVariableByCommand::String() const {
  return fmt::format("IncrementVariableByCommand: {} ({})", Name(), ID());
}

// --- constructors -----------------------------------------------------------

base::Result<std::shared_ptr<CreateVariableCommand>> NewCreateVariableCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<CreateVariableCommand>(
      {NameDefinition(), Definition(kInitialValue, false, types::Value(int64_t{0}))},
      "invalid create variable command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

base::Result<std::shared_ptr<DecrementVariableByCommand>> NewDecrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<DecrementVariableByCommand>(
      {NameDefinition(), Definition(kDecrementValue, true)}, "invalid decrement variable command properties: ", id,
      name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

base::Result<std::shared_ptr<IncrementVariableByCommand>> NewIncrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<IncrementVariableByCommand>(
      {NameDefinition(), Definition(kIncrementValue, true)}, "invalid increment variable command properties: ", id,
      name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

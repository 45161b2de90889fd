#include "internal/commands/atomic/counter_variables.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/atomic/integer_arithmetic.h"
#include "internal/commands/core/command_log.h"
#include "internal/commands/core/property_parser.h"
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

enum class Direction { kUp, kDown };

// Moves the variable `name` by `amount` and answers the value it held. The
// stored value's kind decides: a float stays a float, an integer wraps.
base::Result<types::Value> StepVariable(types::Storage& storage, const std::string& name, int64_t amount,
                                        Direction direction) {
  std::optional<types::TypedValue> current = storage.GetVariable(name);
  if (!current) return base::Fail(base::Errorf("variable {} does not exist", name));
  const types::Value& old = current->Value;
  if (std::optional<double> f = old.AsFloat()) {
    const double delta = static_cast<double>(amount);
    const double next = direction == Direction::kUp ? *f + delta : *f - delta;
    (void)storage.SetVariable(name, next, types::kStorageFloat);
    return old;
  }
  if (std::optional<int64_t> i = old.AsInt()) {
    const int64_t next = direction == Direction::kUp ? WrappingAdd(*i, amount) : WrappingSub(*i, amount);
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

types::ErrorConfig MakeErrorConfig(types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
                                   std::chrono::nanoseconds retryInterval) {
  return types::ErrorConfig{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
}

}  // namespace

// --- createVariable ---------------------------------------------------------

CreateVariableCommand::CreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                             types::PropertyMap properties)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandCreateVariable), std::move(errorConfig)),
      properties_(std::move(properties)) {}

types::ExecutionResult CreateVariableCommand::Execute(const types::ExecutionContext& ctx) {
  const types::Property& nameProperty = core::PropertyOf(properties_, kVariableName);
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, nameProperty);
  if (!name) {
    ctx.Logger->Error(fmt::format("Failed to resolve variable name: {}", nameProperty.String()), name.error());
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  const types::Property& valueProperty = core::PropertyOf(properties_, kInitialValue);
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
  const types::Property& nameProperty = core::PropertyOf(properties_, kVariableName);
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, nameProperty);
  if (!name) {
    ctx.Logger->Error(fmt::format("Failed to resolve variable name: {}", nameProperty.String()), name.error());
    return base::Fail("variable name is required and must be resolvable");
  }
  return base::Ok();
}

base::Status CreateVariableCommand::Cleanup(const types::ExecutionContext&) { return base::Ok(); }

std::string CreateVariableCommand::String() const {
  return fmt::format("CreateVariableCommand: {} ({})", Name(), ID());
}

// --- decrementVariable ------------------------------------------------------

DecrementVariableByCommand::DecrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                       types::PropertyMap properties)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandDecrementVariable),
                  std::move(errorConfig)),
      properties_(std::move(properties)) {}

types::ExecutionResult DecrementVariableByCommand::Execute(const types::ExecutionContext& ctx) {
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kVariableName));
  if (!name) {
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  const types::Property& amountProperty = core::PropertyOf(properties_, kDecrementValue);
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, amountProperty);
  if (!amount) {
    ctx.Logger->Error(fmt::format("Failed to resolve decrement value: {}", amountProperty.String()), amount.error());
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(amount.error(), "failed to resolve decrement value: ")));
  }
  base::Result<types::Value> old = StepVariable(*ctx.Storage, *name, *amount, Direction::kDown);
  if (!old) return types::NewExecutionResult(types::WithError(std::move(old.error())));
  ctx.Logger->Info(fmt::format("Decremented variable {} by {}. Old value: {}, New value: {}", *name, *amount, *old,
                               ReadBack(*ctx.Storage, *name)));
  return types::NewExecutionResult();
}

base::Status DecrementVariableByCommand::Validate(const types::ExecutionContext& ctx) {
  if (!ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kVariableName))) {
    return base::Fail("variable name is required and must be resolvable");
  }
  const types::Property& amountProperty = core::PropertyOf(properties_, kDecrementValue);
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, amountProperty);
  if (!amount || *amount <= 0) {
    ctx.Logger->Error(fmt::format("Failed to resolve decrement value: {}", amountProperty.String()),
                      amount ? base::OptionalError() : base::OptionalError(amount.error()));
    return base::Fail("decrement value must be positive and resolvable");
  }
  return base::Ok();
}

base::Status DecrementVariableByCommand::Cleanup(const types::ExecutionContext&) { return base::Ok(); }

std::string DecrementVariableByCommand::String() const {
  return fmt::format("DecrementVariableByCommand: {} ({})", Name(), ID());
}

// --- incrementVariable ------------------------------------------------------

IncrementVariableByCommand::IncrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                       types::PropertyMap properties)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandIncrementVariable),
                  std::move(errorConfig)),
      properties_(std::move(properties)) {}

types::ExecutionResult IncrementVariableByCommand::Execute(const types::ExecutionContext& ctx) {
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kVariableName));
  if (!name) {
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, core::PropertyOf(properties_, kIncrementValue));
  if (!amount) {
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(amount.error(), "failed to resolve increment value: ")));
  }
  base::Result<types::Value> old = StepVariable(*ctx.Storage, *name, *amount, Direction::kUp);
  if (!old) return types::NewExecutionResult(types::WithError(std::move(old.error())));
  ctx.Logger->Info(fmt::format("CMD: {} >> Variable {} incremented by {}. New value: {}", Name(), *name, *amount,
                               ReadBack(*ctx.Storage, *name)));
  return types::NewExecutionResult();
}

base::Status IncrementVariableByCommand::Validate(const types::ExecutionContext& ctx) {
  if (!ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kVariableName))) {
    return base::Fail("variable name is required and must be resolvable");
  }
  base::Result<int64_t> amount = ctx.Resolver->ResolveInt(ctx, core::PropertyOf(properties_, kIncrementValue));
  if (!amount || *amount <= 0) return base::Fail("increment value must be positive and resolvable");
  return base::Ok();
}

base::Status IncrementVariableByCommand::Cleanup(const types::ExecutionContext&) { return base::Ok(); }

std::string IncrementVariableByCommand::String() const {
  return fmt::format("IncrementVariableByCommand: {} ({})", Name(), ID());
}

// --- constructors -----------------------------------------------------------

base::Result<std::shared_ptr<CreateVariableCommand>> NewCreateVariableCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  types::ErrorConfig config =
      MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval);
  const std::vector<types::PropertyDefinition> definitions = {
      NameDefinition(),
      Definition(kInitialValue, false, types::Value(int64_t{0})),
  };
  auto properties =
      core::ParseKindProperties(definitions, rawProperties, "invalid create variable command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<CreateVariableCommand>(id, name, std::move(config), std::move(*properties));
}

base::Result<std::shared_ptr<DecrementVariableByCommand>> NewDecrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  types::ErrorConfig config =
      MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval);
  const std::vector<types::PropertyDefinition> definitions = {NameDefinition(), Definition(kDecrementValue, true)};
  auto properties =
      core::ParseKindProperties(definitions, rawProperties, "invalid decrement variable command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<DecrementVariableByCommand>(id, name, std::move(config), std::move(*properties));
}

base::Result<std::shared_ptr<IncrementVariableByCommand>> NewIncrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  types::ErrorConfig config =
      MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval);
  const std::vector<types::PropertyDefinition> definitions = {NameDefinition(), Definition(kIncrementValue, true)};
  auto properties =
      core::ParseKindProperties(definitions, rawProperties, "invalid increment variable command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<IncrementVariableByCommand>(id, name, std::move(config), std::move(*properties));
}

}  // namespace atomic

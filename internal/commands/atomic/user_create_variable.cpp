#include "internal/commands/atomic/user_create_variable.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"

namespace atomic {

namespace {

constexpr std::string_view kVariableName = "variableName";
constexpr std::string_view kVariableType = "variableType";
constexpr std::string_view kInitialValue = "initialValue";
constexpr std::string_view kOutputValue = "value";

std::vector<types::PropertyDefinition> Definitions() {
  const std::string stat(types::kSourceStatic);
  return {
      {std::string(kVariableName), std::string(types::kPropertyString), true, {}, {stat}},
      // Must be present and parse; nothing reads it: every variable is a float.
      {std::string(kVariableType), std::string(types::kPropertyString), true, {}, {stat}},
      {std::string(kInitialValue),
       std::string(types::kPropertyNumber),
       true,
       {},
       {stat, std::string(types::kSourceReference), std::string(types::kSourceVariable)}},
  };
}

std::string Fixed6(double value) { return base::FormatFloatFixed(value, 6); }

}  // namespace

UserCreateVariableCommand::UserCreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                                     types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandUserCreateVariable, std::move(errorConfig),
                    std::move(properties)) {}

types::ExecutionResult UserCreateVariableCommand::Execute(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Starting execution", Name()));
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, Property(kVariableName));
  if (!name) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve variable name", Name()), name.error());
    return types::NewExecutionResult(types::WithError(base::Wrapf(name.error(), "failed to resolve variable name: ")));
  }
  ctx.Logger->Debug(fmt::format("[{}] Resolved variable name: {}", Name(), *name));

  base::Result<double> initial = ctx.Resolver->ResolveFloat(ctx, Property(kInitialValue));
  if (!initial) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve initial value for variable '{}'", Name(), *name),
                      initial.error());
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(initial.error(), "failed to resolve initial value: ")));
  }
  ctx.Logger->Debug(fmt::format("[{}] Resolved initial value: {}", Name(), Fixed6(*initial)));

  if (ctx.Storage->GetVariable(*name)) {
    ctx.Logger->Error(fmt::format("[{}] Variable '{}' already exists", Name(), *name), std::nullopt);
    return types::NewExecutionResult(types::WithError(base::Errorf("variable {} already exists", *name)));
  }

  ctx.Logger->Debug(fmt::format("[{}] Setting variable '{}' with value {}", Name(), *name, Fixed6(*initial)));
  (void)ctx.Storage->SetVariable(*name, *initial, types::kStorageInt);
  (void)ctx.Storage->Set(ID(), std::string(kOutputValue), *initial, types::kStorageInt);
  ctx.Logger->Info(
      fmt::format("[{}] Successfully created variable '{}' with initial value {}", Name(), *name, Fixed6(*initial)));
  return types::NewExecutionResult();
}

base::Status UserCreateVariableCommand::Validate(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Validating command", Name()));
  base::Result<std::string> name = ctx.Resolver->ResolveString(ctx, Property(kVariableName));
  if (!name) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve variable name", Name()), name.error());
    return base::Fail("variable name is required and must be resolvable");
  }
  ctx.Logger->Debug(fmt::format("[{}] Variable name '{}' is valid", Name(), *name));

  base::Result<double> initial = ctx.Resolver->ResolveFloat(ctx, Property(kInitialValue));
  if (!initial) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve initial value for variable '{}'", Name(), *name),
                      initial.error());
    return base::Fail("initial value is required and must be resolvable");
  }
  ctx.Logger->Debug(fmt::format("[{}] Validation successful", Name()));
  return base::Ok();
}

base::Status UserCreateVariableCommand::Cleanup(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Cleanup called (no action needed)", Name()));
  return base::Ok();
}

std::string UserCreateVariableCommand::String() const {
  return fmt::format("UserCreateVariableCommand: {} ({})", Name(), ID());
}

base::Result<std::shared_ptr<UserCreateVariableCommand>> NewUserCreateVariableCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<UserCreateVariableCommand>(
      Definitions(), "invalid create variable command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

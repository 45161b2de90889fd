#include "internal/commands/atomic/log.h"

#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/core/command_log.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value_format.h"

namespace atomic {

namespace {

constexpr std::string_view kMessage = "message";
constexpr std::string_view kVariable = "variable";

std::vector<types::PropertyDefinition> Definitions() {
  return {
      {std::string(kMessage), std::string(types::kPropertyString), true, {}, {std::string(types::kSourceStatic)}},
      {std::string(kVariable),
       std::string(types::kPropertyString),
       false,
       types::Value(int64_t{0}),
       {std::string(types::kSourceStatic), std::string(types::kSourceReference), std::string(types::kSourceVariable),
        std::string(types::kSourceArgument)}},
  };
}

}  // namespace

std::string LogResolvedParams::GetFormattedLogMessage() const { return fmt::format("{} - {}", message, variable); }

LogCommand::LogCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandLog, std::move(errorConfig), std::move(properties)) {
}

base::Result<LogResolvedParams> LogCommand::resolveLogParams(const types::ExecutionContext& ctx) const {
  base::Result<std::string> message = ctx.Resolver->ResolveString(ctx, Property(kMessage));
  if (!message) {
    ctx.Logger->Error(fmt::format("[{}] Invalid message", Name()), message.error());
    return base::Fail("Failed to resolve the message");
  }
  base::Result<types::TypedValue> variable = ctx.Resolver->Resolve(ctx, Property(kVariable));
  if (!variable) {
    ctx.Logger->Error(fmt::format("[{}] Invalid Variable", Name()), variable.error());
    return base::Fail("Failed the resolve the Variable");
  }
  return LogResolvedParams{std::move(*message), std::move(variable->Value)};
}

base::Status LogCommand::Validate(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Validating command", Name()));
  base::Result<LogResolvedParams> params = resolveLogParams(ctx);
  if (!params) return base::Fail(std::move(params.error()));
  return base::Ok();
}

types::ExecutionResult LogCommand::Execute(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Starting execution", Name()));
  base::Result<LogResolvedParams> params = resolveLogParams(ctx);
  if (!params) {
    ctx.Logger->Error(fmt::format("[{}] Failed to resolve parameters", Name()), params.error());
    return types::NewExecutionResult(types::WithError(std::move(params.error())));
  }
  ctx.Logger->User(params->GetFormattedLogMessage());
  ctx.Logger->Debug(fmt::format("[{}] Clearing resolved parameters", Name()));
  return types::NewExecutionResult();
}

base::Status LogCommand::Cleanup(const types::ExecutionContext& ctx) {
  ctx.Logger->Debug(fmt::format("[{}] Cleanup called (no action needed)", Name()));
  return base::Ok();
}

std::string LogCommand::String() const { return fmt::format("LogCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<LogCommand>> NewLogCommand(const std::string& id, const std::string& name,
                                                        const core::RawProperties& rawProperties,
                                                        types::ErrorAction errorAction, std::string errorTargetBlockId,
                                                        int64_t maxRetries, std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<LogCommand>(
      Definitions(), "invalid log command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

#include "internal/commands/flow/jump.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/core/property_parser.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/property_resolver.h"

namespace flow {
namespace {

constexpr const char* kTarget = "target_block_id";

std::vector<types::PropertyDefinition> JumpDefinitions() {
  return {
      {kTarget, std::string(types::kPropertyString), true, {}, {std::string(types::kSourceStatic)}},
  };
}

}  // namespace

JumpCommand::JumpCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                         types::PropertyMap properties)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandJumpTo), std::move(errorConfig)),
      properties_(std::move(properties)) {}

base::Result<JumpParams> JumpCommand::resolveJumpParams(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  if (resolvedParams_) {
    log.Debug("Using cached parameters");
    return *resolvedParams_;
  }
  log.Debug("Resolving parameters");

  auto target = ctx.Resolver->ResolveString(ctx, core::PropertyOf(properties_, kTarget));
  if (!target) {
    log.Error(target.error(), "Failed to resolve target block ID");
    return base::Fail(base::Error::Wrap("failed to resolve jump block ID: ", target.error()));
  }
  if (target->empty()) {
    base::Error err("jump block ID cannot be empty");
    log.Error(err, "Empty target block ID");
    return base::Fail(std::move(err));
  }
  log.Debug("Successfully resolved target block ID: '{}'", *target);
  resolvedParams_ = JumpParams{std::move(*target)};
  return *resolvedParams_;
}

base::Status JumpCommand::Validate(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Validating command");
  if (auto params = resolveJumpParams(ctx); !params) {
    log.Error(params.error(), "Validation failed");
    return base::Fail(params.error());
  }
  log.Debug("Validation successful");
  return base::Ok();
}

types::ExecutionResult JumpCommand::Execute(const types::ExecutionContext& ctx) {
  const core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");
  auto params = resolveJumpParams(ctx);
  if (!params) {
    log.Error(params.error(), "Failed to resolve target ID");
    return types::NewExecutionResult(
        types::WithError(base::Error::Wrap("failed to resolve target ID: ", params.error())));
  }
  const core::ClearOnExit<JumpParams> clear(resolvedParams_, *ctx.Logger, log.Line("Clearing resolved parameters"));
  log.User("✅ Successfully jumped to command: {}", params->target_block_id);
  return types::NewExecutionResult(types::WithJumpToLabel(params->target_block_id));
}

std::string JumpCommand::String() const { return fmt::format("JumpCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<JumpCommand>> NewJumpCommand(const std::string& id, const std::string& name,
                                                          const core::RawProperties& rawProperties,
                                                          types::ErrorAction errorAction,
                                                          std::string errorTargetBlockId, int64_t maxRetries,
                                                          std::chrono::nanoseconds retryInterval) {
  types::ErrorConfig errorConfig{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
  auto properties =
      core::ParseKindProperties(JumpDefinitions(), rawProperties, "invalid jump command properties: ");
  if (!properties) return base::Fail(properties.error());
  return std::make_shared<JumpCommand>(id, name, std::move(errorConfig), std::move(*properties));
}

}  // namespace flow

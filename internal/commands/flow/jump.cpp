#include "internal/commands/flow/jump.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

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
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandJumpTo, std::move(errorConfig),
                       std::move(properties),
                       {.ValidationFailed = "Validation failed",
                        .Validated = "Validation successful",
                        .ResolveFailed = "Failed to resolve target ID",
                        .ResolveFailedWrap = "failed to resolve target ID: "}) {}

base::Result<JumpParams> JumpCommand::ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) {
  auto target = ctx.Resolver->ResolveString(ctx, Property(kTarget));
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
  return JumpParams{std::move(*target)};
}

types::ExecutionResult JumpCommand::Run(const types::ExecutionContext&, const JumpParams& p,
                                        const core::CommandLog& log) {
  log.User("✅ Successfully jumped to command: {}", p.target_block_id);
  return types::NewExecutionResult(types::WithJumpToLabel(p.target_block_id));
}

std::string JumpCommand::String() const { return fmt::format("JumpCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<JumpCommand>> NewJumpCommand(const std::string& id, const std::string& name,
                                                          const core::RawProperties& rawProperties,
                                                          types::ErrorAction errorAction,
                                                          std::string errorTargetBlockId, int64_t maxRetries,
                                                          std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<JumpCommand>(
      JumpDefinitions(), "invalid jump command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace flow

// `jump_to`: continues the program at the command that `target_block_id`
// names. The interpreter moves the program counter; this command only
// reports the target.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace flow {

struct JumpParams {
  // The identifier of the command to continue at; never empty.
  std::string target_block_id;
};

// Execute: a result asking for the jump; the cache is dropped on the way out.
class JumpCommand : public core::ResolvingCommand<JumpParams> {
 public:
  JumpCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // "JumpCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<JumpParams> resolveJumpParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<JumpParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const JumpParams& p,
                             const core::CommandLog& log) override;
};

// Fails with "invalid jump command properties: <cause>".
base::Result<std::shared_ptr<JumpCommand>> NewJumpCommand(const std::string& id, const std::string& name,
                                                          const core::RawProperties& rawProperties,
                                                          types::ErrorAction errorAction,
                                                          std::string errorTargetBlockId, int64_t maxRetries,
                                                          std::chrono::nanoseconds retryInterval);

}  // namespace flow

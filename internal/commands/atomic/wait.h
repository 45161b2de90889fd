// `wait`: pauses the run for a number of milliseconds, or until it is stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

// duration (required; at least 1 when resolved).
std::vector<types::PropertyDefinition> WaitPropertyDefinitions();

class WaitCommand : public core::ParsedCommand {
 public:
  WaitCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  base::Status Validate(const types::ExecutionContext& ctx) override;
  // Waits the resolved duration and reports the time measured; a stop ends
  // the wait with the context's own error.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Nothing to undo; says so in the log.
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "WaitCommand: <name> (<id>)".
  std::string String() const override;

 private:
};

// Fails with "invalid wait command properties: <cause>".
base::Result<std::shared_ptr<WaitCommand>> NewWaitCommand(const std::string& id, const std::string& name,
                                                          const core::RawProperties& rawProperties,
                                                          types::ErrorAction errorAction,
                                                          std::string errorTargetBlockId, int64_t maxRetries,
                                                          std::chrono::nanoseconds retryInterval);

}  // namespace atomic

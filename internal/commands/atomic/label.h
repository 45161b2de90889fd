// `label` and `end`: places in a program that jumps name by command
// identifier. The command itself only lets the program pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

class LabelCommand : public core::ParsedCommand {
 public:
  LabelCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // Succeeds at once: no resolution, no store access, no log entry.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Fails with "label ID is required" for an empty identifier.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "LabelCommand: <name> (<id>)".
  std::string String() const override;

 private:
};

// Builds the command for both "label" and "end"; its type is "label" either
// way. Fails with "invalid label command properties: <cause>".
base::Result<std::shared_ptr<LabelCommand>> NewLabelCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval);

}  // namespace atomic

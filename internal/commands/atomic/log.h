// `log`: one line for the macro's user, "<message> - <value>", where the
// value comes from the optional `variable` property (0 when absent).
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
#include "pkg/types/value.h"

namespace atomic {

struct LogResolvedParams {
  std::string message;
  // May be absent.
  types::Value variable;

  // "<message> - <value in its default form>".
  std::string GetFormattedLogMessage() const;
};

class LogCommand : public core::ParsedCommand {
 public:
  LogCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // Writes the USER line.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "LogCommand: <name> (<id>)".
  std::string String() const override;

  // Resolves afresh on every call. Fails with "Failed to resolve the
  // message" or "Failed the resolve the Variable" (the resolver's error is
  // logged, not wrapped).
  base::Result<LogResolvedParams> resolveLogParams(const types::ExecutionContext& ctx) const;

 private:
};

// Fails with "invalid log command properties: <cause>".
base::Result<std::shared_ptr<LogCommand>> NewLogCommand(const std::string& id, const std::string& name,
                                                        const core::RawProperties& rawProperties,
                                                        types::ErrorAction errorAction, std::string errorTargetBlockId,
                                                        int64_t maxRetries, std::chrono::nanoseconds retryInterval);

}  // namespace atomic

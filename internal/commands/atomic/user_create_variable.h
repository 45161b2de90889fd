// `create_variable`: the numeric variable a user names in the macro. It is
// always created as a float, stored under the tag 1, and published as the
// output "value" under the command's own identifier. Unlike
// `createVariable`, an existing name is a failure.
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

class UserCreateVariableCommand : public core::ParsedCommand {
 public:
  UserCreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                            types::PropertyMap properties);

  // Fails with "variable <name> already exists" and writes nothing when the
  // variable exists.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Checks that the name and the initial value resolve; not whether the
  // variable exists.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "UserCreateVariableCommand: <name> (<id>)".
  std::string String() const override;

 private:
};

// Fails with "invalid create variable command properties: <cause>".
base::Result<std::shared_ptr<UserCreateVariableCommand>> NewUserCreateVariableCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);

}  // namespace atomic

// `variable_operation`: one arithmetic operation on an existing numeric
// variable. The operand, the variable's name and the operation are resolved
// (and cached) by Validate; Execute reads the variable's current value,
// writes the new one back to the variable and as the output "value" in the
// block named by the variable, and empties the cache on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

struct OperationParams {
  // The operand.
  double Value = 0;
  std::string VariableName;
  // One of "add", "set", "subtract", "multiply", "divide".
  std::string Operation;

  friend bool operator==(const OperationParams&, const OperationParams&) = default;
};

// A new value and the storage tag it is written with.
struct OperationOutcome {
  types::Value Value;
  types::StorageType Type = types::kStorageAny;
};

// The operation on a float variable, in 64-bit floating point; tag 2.
OperationOutcome performFloatOperation(double current, const OperationParams& params);

// The operation on an integer variable with the operand truncated toward
// zero; tag 1. Addition, subtraction, multiplication and the smallest
// integer divided by -1 wrap around. Fails with "division by zero is not
// allowed" when a divisor truncates to 0, and with "cannot convert <v> to
// int" when the operand is NaN, infinite or outside the int64 range.
base::Result<OperationOutcome> performIntOperation(int64_t current, const OperationParams& params);

class VariableOperationCommand : public core::ResolvingCommand<OperationParams> {
 public:
  VariableOperationCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                           types::PropertyMap properties);

  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "VariableOperationCommand: <name> (<id>)".
  std::string String() const override;

  // The cached parameters, or the freshly resolved ones (then cached).
  base::Result<OperationParams> resolveOperationParams(const types::ExecutionContext& ctx);

  // Set between a successful Validate and the end of the next Execute. Read
  // and written without a lock: one task validates and then executes an
  // instance.
  const std::optional<OperationParams>& ResolvedParams() const { return CachedParams(); }

 private:
  base::Result<OperationParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const OperationParams& params,
                             const core::CommandLog& log) override;
};

// Fails with "invalid variable operation command properties: <cause>".
base::Result<std::shared_ptr<VariableOperationCommand>> NewVariableOperationCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);

}  // namespace atomic

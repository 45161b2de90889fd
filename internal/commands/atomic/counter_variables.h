// The counter commands `createVariable`, `incrementVariable` and
// `decrementVariable`: whole-number counters among the run's variables.
// Their log lines carry no command-name prefix. Whether a variable is
// numeric, and which arithmetic applies, follows the kind of the stored
// value, never its storage tag.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"
#include "pkg/types/value.h"

namespace atomic {

// Creates an integer variable (tag 1) unless one of that name exists; an
// existing one keeps its kind and value, is logged at ERROR level and is
// not a failure.
class CreateVariableCommand : public core::ParsedCommand {
 public:
  CreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                        types::PropertyMap properties);

  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Checks that `variableName` resolves; `initialValue` is not looked at.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  // "CreateVariableCommand: <name> (<id>)".
  std::string String() const override;
};

// What sets the two step commands apart.
struct VariableStep {
  // The amount's property ("decrementValue") and its name in messages
  // ("decrement value").
  std::string_view AmountProperty;
  std::string_view AmountLabel;
  // Lowers rather than raises.
  bool Down = false;
  // Whether a failed amount is logged at ERROR level as well.
  bool LogsAmountFailure = false;
};

// A counter step: moves a numeric variable by a positive whole amount; a
// float stays a float (tag 2), an integer wraps around (tag 1).
class VariableStepCommand : public core::ParsedCommand {
 public:
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Refuses an amount that does not resolve to an integer above 0.
  base::Status Validate(const types::ExecutionContext& ctx) override;

 protected:
  VariableStepCommand(std::string id, std::string name, std::string_view type, types::ErrorConfig errorConfig,
                      types::PropertyMap properties, VariableStep step);
  // The INFO line after a step.
  virtual std::string StepLine(const std::string& variable, int64_t amount, const types::Value& old,
                               const types::Value& now) const = 0;

 private:
  VariableStep step_;
};

// Lowers a numeric variable by `decrementValue`.
class DecrementVariableByCommand : public VariableStepCommand {
 public:
  DecrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                             types::PropertyMap properties);
  // "DecrementVariableByCommand: <name> (<id>)".
  std::string String() const override;

 private:
  std::string StepLine(const std::string& variable, int64_t amount, const types::Value& old,
                       const types::Value& now) const override;
};

// Raises a numeric variable by `incrementValue`.
class IncrementVariableByCommand : public VariableStepCommand {
 public:
  IncrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                             types::PropertyMap properties);
  // "IncrementVariableByCommand: <name> (<id>)".
  std::string String() const override;

 private:
  std::string StepLine(const std::string& variable, int64_t amount, const types::Value& old,
                       const types::Value& now) const override;
};

// Constructors in the registry's shape; a parse failure is wrapped in
// "invalid create variable command properties: ", "invalid decrement
// variable command properties: " or "invalid increment variable command
// properties: ".
base::Result<std::shared_ptr<CreateVariableCommand>> NewCreateVariableCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);
base::Result<std::shared_ptr<DecrementVariableByCommand>> NewDecrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);
base::Result<std::shared_ptr<IncrementVariableByCommand>> NewIncrementVariableByCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);

}  // namespace atomic

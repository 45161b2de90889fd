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

#include "base/error.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

// Creates an integer variable (tag 1) unless one of that name exists; an
// existing one keeps its kind and value, is logged at ERROR level and is
// not a failure.
class CreateVariableCommand : public core::BaseCommand {
 public:
  CreateVariableCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                        types::PropertyMap properties);

  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Checks that `variableName` resolves; `initialValue` is not looked at.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "CreateVariableCommand: <name> (<id>)".
  std::string String() const override;

  const types::PropertyMap& ParsedProperties() const { return properties_; }

 private:
  types::PropertyMap properties_;
};

// Lowers a numeric variable by `decrementValue`: a float stays a float
// (tag 2), an integer wraps around (tag 1).
class DecrementVariableByCommand : public core::BaseCommand {
 public:
  DecrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                             types::PropertyMap properties);

  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // Refuses an amount that does not resolve to an integer above 0.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "DecrementVariableByCommand: <name> (<id>)".
  std::string String() const override;

  const types::PropertyMap& ParsedProperties() const { return properties_; }

 private:
  types::PropertyMap properties_;
};

// Raises a numeric variable by `incrementValue`, as the decrement lowers it.
class IncrementVariableByCommand : public core::BaseCommand {
 public:
  IncrementVariableByCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                             types::PropertyMap properties);

  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // "IncrementVariableByCommand: <name> (<id>)".
  std::string String() const override;

  const types::PropertyMap& ParsedProperties() const { return properties_; }

 private:
  types::PropertyMap properties_;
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

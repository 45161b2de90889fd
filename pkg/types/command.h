// What every command of a macro is, to the interpreter.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace types {

class Command {
 public:
  virtual ~Command() = default;

  // Undoes what Execute left behind; run only after a plain successful
  // Execute (no jump, no subroutine call).
  virtual base::Status Cleanup(const ExecutionContext& ctx) = 0;
  virtual ExecutionResult Execute(const ExecutionContext& ctx) = 0;
  // Shared with the command; may be null.
  virtual std::shared_ptr<const ErrorConfig> GetErrorConfig() const = 0;
  // The resolved arguments of a subroutine call; empty for every other command.
  virtual base::Result<InputArgumentMap> GetInputArguments(const ExecutionContext& ctx) = 0;
  // The identifier from the macro document; also the command's jump label.
  virtual std::string ID() const = 0;
  // The map the interpreter resolves before validation.
  virtual PropertyMap Properties() const = 0;
  virtual CommandType Type() const = 0;
  // Checks the command before it runs.
  virtual base::Status Validate(const ExecutionContext& ctx) = 0;
};

}  // namespace types

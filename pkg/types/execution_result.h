// What a command's Execute returns. A result starts as a plain success and
// options applied in order shape it; the interpreter looks at Error first,
// then CallSubroutine, then JumpToLabel.
#pragma once

#include <concepts>
#include <functional>
#include <string>

#include "base/error.h"
#include "pkg/types/value.h"

namespace types {

struct ExecutionResult {
  // True unless an error was set; once false, later options keep it false.
  bool Success = true;
  // A result value; no command fills it and the interpreter does not read it.
  types::Value Value;
  base::OptionalError Error;
  // When not empty, the identifier of the command to continue at.
  std::string JumpToLabel;
  // When not empty, the name of the subroutine to run now.
  std::string CallSubroutine;
};

using ExecutionOption = std::function<void(ExecutionResult&)>;

// Marks the result failed with `error`. Taking an error (never an empty one)
// keeps a failed result without an error from being built.
ExecutionOption WithError(base::Error error);
ExecutionOption WithJumpToLabel(std::string label);
ExecutionOption WithCallSubroutine(std::string name);

// A plain success with `options` applied in order:
// NewExecutionResult(), NewExecutionResult(WithError(err)),
// NewExecutionResult(WithJumpToLabel("loop_start")).
template <std::convertible_to<ExecutionOption>... Options>
ExecutionResult NewExecutionResult(const Options&... options) {
  ExecutionResult result;
  (options(result), ...);
  return result;
}

}  // namespace types

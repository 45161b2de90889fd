/*
 * Builds the closures that NewExecutionResult applies to a fresh result; each owns its captured
 * value, so an option can outlive the caller's argument.
 */
#include "pkg/types/execution_result.h"

#include <utility>

namespace types {

ExecutionOption WithError(base::Error error) {
  return [error = std::move(error)](ExecutionResult& r) {
    r.Success = false;
    // Copied, not moved, so the same option can be applied to several results.
    r.Error = error;
  };
}

ExecutionOption WithJumpToLabel(std::string label) {
  return [label = std::move(label)](ExecutionResult& r) { r.JumpToLabel = label; };
}

ExecutionOption WithCallSubroutine(std::string name) {
  return [name = std::move(name)](ExecutionResult& r) { r.CallSubroutine = name; };
}

}  // namespace types

/*
 * Looks up a subroutine by exact name, answering false when the run has no map.
 */
#include "pkg/types/execution_context.h"

namespace types {

bool ExecutionContext::IsSubroutineExists(const std::string& name) const {
  return subroutines != nullptr && subroutines->contains(name);
}

}  // namespace types

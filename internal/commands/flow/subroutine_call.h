// `subroutineCall`: runs one of the macro's subroutines with input values.
// The command only names the subroutine; the interpreter runs it in a child
// program with a store of its own, into which it puts the arguments this
// command resolves in the caller's scope.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace flow {

// One input value of the call, as parsed at construction.
struct SubroutineArgument {
  std::string id;
  std::string name;
  types::PropertyMap properties;
};

// Input values by argument identifier.
using SubroutineArguments = std::map<std::string, SubroutineArgument>;

struct SubroutineParams {
  // The subroutine's key in the macro document.
  std::string subRoutineId;
};

// Execute: a result asking for the call; the cache is dropped on the way out.
class SubroutinePCommand : public core::ResolvingCommand<SubroutineParams> {
 public:
  SubroutinePCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties,
                     SubroutineArguments inputValues);

  // Every input value with its properties resolved in `ctx` (the caller's
  // scope), keyed by argument identifier so that arguments sharing a name
  // all reach the subroutine. The first property that fails to resolve
  // fails the whole call with the resolver's error.
  base::Result<types::InputArgumentMap> GetInputArguments(const types::ExecutionContext& ctx) override;
  // "SubroutineCommand: <name> (<id>)".
  std::string String() const override;

  const SubroutineArguments& InputValues() const { return inputValues_; }

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<SubroutineParams> resolveSubroutineParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<SubroutineParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const SubroutineParams& p,
                             const core::CommandLog& log) override;
  // After the key resolved: it must name one of the run's subroutines.
  base::Status CheckParams(const types::ExecutionContext& ctx, const SubroutineParams& params,
                           const core::CommandLog& log) override;

  SubroutineArguments inputValues_;
};

// Fails with "invalid subroutine command properties: <cause>". Input values
// are parsed leniently: a property that does not parse is dropped, a later
// property of the same name or a later argument of the same identifier
// replaces the earlier one, and a missing or non-text "id"/"name" reads as
// the empty text.
base::Result<std::shared_ptr<SubroutinePCommand>> NewSubRoutineCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval, const core::RawInputValues& rawInputValues);

// The input values as NewSubRoutineCommand reads them.
SubroutineArguments parseInputArguments(const core::RawInputValues& rawInputValues);

}  // namespace flow

// How the flow commands word their parameter cycle: Validate closes with a
// line of its own either way, and Execute wraps a failed resolution.
#pragma once

#include "internal/commands/core/command.h"

namespace flow {

inline constexpr core::ParamsLines kFlowLines{
    .ValidationFailed = "Validation failed",
    .Validated = "Validation successful",
    .ResolveFailedWrap = "failed to resolve parameters: ",
};

}  // namespace flow

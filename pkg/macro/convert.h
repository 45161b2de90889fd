// Turns the command records of a macro document into command objects: for
// each record the raw property maps, raw input values and error settings
// its constructor receives, built through the command registry.
#pragma once

#include <vector>

#include "base/error.h"
#include "internal/commands/core/raw.h"
#include "internal/registry/registry.h"
#include "internal/utils/logger.h"
#include "pkg/macro/macro_dto.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"

namespace macro {

// The commands in document order, or the first failure as "failed to create
// command <id>: <cause>" (commands already built are dropped). `logger` is
// the calling engine's diagnostic logger. Tests pass their own registry.
base::Result<types::CommandList> ConvertCommands(const std::vector<CommandDTO>& commands,
                                                 const internal::utils::Logger& logger,
                                                 const registry::Registry& registry = registry::GetInstance());

// The raw map of one property, with all four source keys.
core::RawProperty RawPropertyFromDTO(const PropertyDTO& property);
// One argument of a subroutine call, its properties in document order.
core::RawInputValue RawInputValueFromDTO(const ArgumentDTO& argument);
// From the command's error settings when it has them, else the defaults
// ("stop", no target, 1 retry). The retry interval is always zero.
types::ErrorConfig ErrorConfigFromDTO(const CommandDTO& command);

}  // namespace macro

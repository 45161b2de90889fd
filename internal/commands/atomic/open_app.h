// `open_app`: brings an application up on the device within a time limit
// and records what it opened under the command's identifier.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

// The time limit when `timeout` cannot be resolved at run time.
inline constexpr int64_t kDefaultOpenAppTimeoutMillis = 2000;

// appName (required), timeout (2000).
std::vector<types::PropertyDefinition> OpenApplicationPropertyDefinitions();

class OpenApplicationCommand : public core::ParsedCommand {
 public:
  OpenApplicationCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                         types::PropertyMap properties);

  // Needs an identifier, a non-empty application name and, when the
  // timeout resolves, one above 0.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  // Activates the application on a worker thread and waits for it, for the
  // time limit or for the run's end. A worker that is still busy then is
  // left to finish on its own; it shares ownership of everything it uses,
  // so it may outlive this command and the run.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // "OpenApplicationCommand: <name> (<id>)".
  std::string String() const override;

 private:
};

// Fails with "invalid open application command properties: <cause>".
base::Result<std::shared_ptr<OpenApplicationCommand>> NewOpenApplicationCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval);

}  // namespace atomic

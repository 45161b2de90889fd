// `click`: one tap at a point of the device's screen, then a pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

struct ClickParams {
  int64_t X = 0;
  int64_t Y = 0;
  // Logged only: every click is one tap.
  std::string ClickType;
  // Milliseconds after the tap.
  int64_t Delay = 0;

  friend bool operator==(const ClickParams&, const ClickParams&) = default;
};

// x, y (required, static or reference), clickType ("single"), delay (100).
std::vector<types::PropertyDefinition> ClickPropertyDefinitions();

// Execute taps once, then pauses `delay` ms unless the run is stopped first.
class ClickCommand : public core::ResolvingCommand<ClickParams> {
 public:
  ClickCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // "ClickCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<ClickParams> resolveClickParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<ClickParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const ClickParams& p,
                             const core::CommandLog& log) override;
};

// Fails with "invalid click command properties: <cause>".
base::Result<std::shared_ptr<ClickCommand>> NewClickCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval);

}  // namespace atomic

// `input_text`: types a text, optionally after tapping a point to give it
// focus, with a pause before typing.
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

struct InputTextParams {
  int64_t X = 0;
  int64_t Y = 0;
  // Milliseconds before typing.
  int64_t Delay = 0;
  std::string Text;
  // Whether to tap at (X, Y) first.
  bool EnablePosition = false;

  friend bool operator==(const InputTextParams&, const InputTextParams&) = default;
};

// x, y (0, static or reference), text (required), delay (1000),
// enablePosition (false); a new table on each call.
std::vector<types::PropertyDefinition> InputTextPropertyDefinitions();

// Validate refuses an x or y below 0 even when no tap is made.
// Execute: tap (when enabled), pause, type. A stop during the pause ends the
// command with the context's error before anything is typed.
class InputTextCommand : public core::ResolvingCommand<InputTextParams> {
 public:
  InputTextCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // "InputTextCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<InputTextParams> resolveInputTextParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<InputTextParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  // Execute's work with the resolved parameters.
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const InputTextParams& p,
                             const core::CommandLog& log) override;
};

// Fails with "invalid input text command properties: <cause>".
base::Result<std::shared_ptr<InputTextCommand>> NewInputTextCommand(const std::string& id, const std::string& name,
                                                                    const core::RawProperties& rawProperties,
                                                                    types::ErrorAction errorAction,
                                                                    std::string errorTargetBlockId, int64_t maxRetries,
                                                                    std::chrono::nanoseconds retryInterval);

}  // namespace atomic

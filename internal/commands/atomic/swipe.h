// `swipe`: a drag from a start point to an end point of the device's
// screen, then a pause of the gesture's duration plus 100 ms.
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

struct SwipeParams {
  int64_t StartX = 0;
  int64_t StartY = 0;
  int64_t EndX = 0;
  int64_t EndY = 0;
  // Milliseconds of the gesture, handed to the device.
  int64_t Duration = 0;

  friend bool operator==(const SwipeParams&, const SwipeParams&) = default;
};

// What the pause after a gesture adds to its duration.
inline constexpr int64_t kSwipeSettleMillis = 100;

// startX, startY, endX, endY (required, static or reference), duration (500).
std::vector<types::PropertyDefinition> SwipePropertyDefinitions();

// The straight-line length of the gesture in pixels.
double calculateDistance(const SwipeParams& params);

// Execute swipes, then pauses unless the duration is 0 or the run is
// stopped first.
class SwipeCommand : public core::ResolvingCommand<SwipeParams> {
 public:
  SwipeCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // "SwipeCommand: <name> (<id>)".
  std::string String() const override;

  // The kept parameters, or freshly resolved ones, then kept (what
  // Validate and Execute use).
  base::Result<SwipeParams> resolveSwipeParams(const types::ExecutionContext& ctx) { return Resolved(ctx); }

 private:
  // The resolution itself, run when nothing is kept.
  base::Result<SwipeParams> ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) override;
  types::ExecutionResult Run(const types::ExecutionContext& ctx, const SwipeParams& p,
                             const core::CommandLog& log) override;
};

// Fails with "invalid swipe command properties: <cause>".
base::Result<std::shared_ptr<SwipeCommand>> NewSwipeCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval);

}  // namespace atomic

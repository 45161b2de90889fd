#include "internal/commands/atomic/swipe.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/device.h"
#include "pkg/types/property_resolver.h"

namespace atomic {

std::vector<types::PropertyDefinition> SwipePropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  return {
      {"startX", number, true, {}, StaticOrReferenceSource()},
      {"startY", number, true, {}, StaticOrReferenceSource()},
      {"endX", number, true, {}, StaticOrReferenceSource()},
      {"endY", number, true, {}, StaticOrReferenceSource()},
      {"duration", number, false, int64_t{500}, StaticSource()},
  };
}

double calculateDistance(const SwipeParams& p) {
  // The coordinates are at least 0, so the differences cannot overflow.
  const double dx = static_cast<double>(p.EndX - p.StartX);
  const double dy = static_cast<double>(p.EndY - p.StartY);
  return std::sqrt(dx * dx + dy * dy);
}

SwipeCommand::SwipeCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                           types::PropertyMap properties)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandSwipe, std::move(errorConfig),
                       std::move(properties)) {}

base::Result<SwipeParams> SwipeCommand::ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) {
  // Every parameter is an integer of at least 0; the messages name it as
  // `label` ("startX coordinate", "duration").
  auto nonNegative = [&](const std::string& property, const std::string& label) -> base::Result<int64_t> {
    auto value = ctx.Resolver->ResolveInt(ctx, Property(property));
    if (!value) {
      base::Error err = base::Wrapf(value.error(), "failed to resolve {}: ", label);
      log.Error(err, "Failed to resolve {}", label);
      return base::Fail(std::move(err));
    }
    if (*value < 0) {
      base::Error err = base::Errorf("{} must be greater than or equal to 0", label);
      log.Error(err, "Invalid {}", label);
      return base::Fail(std::move(err));
    }
    return *value;
  };

  SwipeParams p;
  const std::pair<const char*, int64_t*> coordinates[] = {
      {"startX", &p.StartX}, {"startY", &p.StartY}, {"endX", &p.EndX}, {"endY", &p.EndY}};
  for (const auto& [property, field] : coordinates) {
    auto value = nonNegative(property, std::string(property) + " coordinate");
    if (!value) return base::Fail(value.error());
    *field = *value;
  }
  auto duration = nonNegative("duration", "duration");
  if (!duration) return base::Fail(duration.error());
  p.Duration = *duration;

  log.Debug("Successfully resolved parameters: start=({},{}), end=({},{}), duration={}ms", p.StartX, p.StartY, p.EndX,
            p.EndY, p.Duration);
  return p;
}

types::ExecutionResult SwipeCommand::Run(const types::ExecutionContext& ctx, const SwipeParams& p,
                                         const core::CommandLog& log) {
  log.User("Swiping from ({},{}) to ({},{})", p.StartX, p.StartY, p.EndX, p.EndY);
  if (auto swiped = ctx.Device->Swipe(ctx, p.StartX, p.StartY, p.EndX, p.EndY, p.Duration); !swiped) {
    log.Error(swiped.error(), "❌ Swipe failed from ({},{}) to ({},{})", p.StartX, p.StartY, p.EndX, p.EndY);
    return types::NewExecutionResult(types::WithError(base::Error::Wrap("swipe operation failed: ", swiped.error())));
  }
  if (p.Duration > 0) {
    const int64_t pause = SaturatingAdd(p.Duration, kSwipeSettleMillis);
    log.Debug("Waiting for {}ms after swipe", pause);
    if (!ctx.WaitFor(PauseDuration(pause))) {
      log.Warn("Context cancelled during post-swipe delay");
      return types::NewExecutionResult(types::WithError(ContextError(ctx)));
    }
    log.Debug("Post-swipe delay completed");
  }
  log.User("✅ Swipe completed successfully (distance: {} pixels)", base::FormatFloatFixed(calculateDistance(p), 1));
  return types::NewExecutionResult();
}

std::string SwipeCommand::String() const { return fmt::format("SwipeCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<SwipeCommand>> NewSwipeCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<SwipeCommand>(
      SwipePropertyDefinitions(), "invalid swipe command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

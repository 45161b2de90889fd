#include "internal/commands/atomic/swipe.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/commands/core/command_log.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/property_parser.h"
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
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandSwipe), std::move(errorConfig)),
      properties_(std::move(properties)) {}

base::Result<SwipeParams> SwipeCommand::resolveSwipeParams(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  if (resolvedParams_) {
    log.Debug("Using cached parameters");
    return *resolvedParams_;
  }
  log.Debug("Resolving parameters");

  // Every parameter is an integer of at least 0; the messages name it as
  // `label` ("startX coordinate", "duration").
  auto nonNegative = [&](const std::string& property, const std::string& label) -> base::Result<int64_t> {
    auto value = ctx.Resolver->ResolveInt(ctx, core::PropertyOf(properties_, property));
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

  resolvedParams_ = p;
  log.Debug("Successfully resolved parameters: start=({},{}), end=({},{}), duration={}ms", p.StartX, p.StartY, p.EndX,
            p.EndY, p.Duration);
  return p;
}

base::Status SwipeCommand::Validate(const types::ExecutionContext& ctx) {
  core::CommandLog(*ctx.Logger, Name()).Debug("Validating command");
  auto params = resolveSwipeParams(ctx);
  if (!params) return base::Fail(params.error());
  return base::Ok();
}

types::ExecutionResult SwipeCommand::Execute(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");
  auto resolved = resolveSwipeParams(ctx);
  if (!resolved) {
    log.Error(resolved.error(), "Failed to resolve parameters");
    return types::NewExecutionResult(types::WithError(resolved.error()));
  }
  core::ClearOnExit<SwipeParams> clear(resolvedParams_, *ctx.Logger, log.Line("Clearing resolved parameters"));
  const SwipeParams p = *resolved;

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
  types::ErrorConfig config{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
  auto properties =
      core::ParseKindProperties(SwipePropertyDefinitions(), rawProperties, "invalid swipe command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<SwipeCommand>(id, name, std::move(config), std::move(*properties));
}

}  // namespace atomic

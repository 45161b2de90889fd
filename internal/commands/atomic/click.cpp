#include "internal/commands/atomic/click.h"

#include <utility>

#include <fmt/format.h>

#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/device.h"
#include "pkg/types/property_resolver.h"

namespace atomic {

std::vector<types::PropertyDefinition> ClickPropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  return {
      {"x", number, true, {}, StaticOrReferenceSource()},
      {"y", number, true, {}, StaticOrReferenceSource()},
      {"clickType", std::string(types::kPropertyString), false, "single", StaticSource()},
      {"delay", number, false, int64_t{100}, StaticSource()},
  };
}

ClickCommand::ClickCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                           types::PropertyMap properties)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandClick, std::move(errorConfig),
                       std::move(properties),
                       {.Validating = "Validating click command",
                        .Starting = {},
                        .Cached = "Using cached click parameters",
                        .Resolving = "Resolving click coordinates",
                        .ResolveFailed = "Failed to resolve click parameters",
                        .Cleared = "Cleared resolved parameters"}) {}

base::Result<ClickParams> ClickCommand::ResolveFresh(const types::ExecutionContext& ctx, const core::CommandLog& log) {
  types::PropertyResolver& resolver = *ctx.Resolver;

  // One coordinate-like parameter: resolved, then at least 0.
  auto nonNegative = [&](const char* property, const char* resolveLine, const char* resolvePrefix,
                         const char* invalidLine, const char* invalidText) -> base::Result<int64_t> {
    auto value = resolver.ResolveInt(ctx, Property(property));
    if (!value) {
      base::Error err = base::Error::Wrap(resolvePrefix, value.error());
      log.Error(err, "{}", resolveLine);
      return base::Fail(std::move(err));
    }
    if (*value < 0) {
      base::Error err(invalidText);
      log.Error(err, "{}", invalidLine);
      return base::Fail(std::move(err));
    }
    return *value;
  };

  auto x =
      nonNegative("x", "Failed to resolve X coordinate", "failed to resolve x coordinate: ", "Invalid X coordinate",
                  "x coordinate must be greater than or equal to 0");
  if (!x) return base::Fail(x.error());
  auto y =
      nonNegative("y", "Failed to resolve Y coordinate", "failed to resolve y coordinate: ", "Invalid Y coordinate",
                  "y coordinate must be greater than or equal to 0");
  if (!y) return base::Fail(y.error());
  auto delay = nonNegative("delay", "Failed to resolve delay value", "failed to resolve delay: ", "Invalid delay value",
                           "delay must be greater than or equal to 0");
  if (!delay) return base::Fail(delay.error());
  auto clickType = resolver.ResolveString(ctx, Property("clickType"));
  if (!clickType) {
    base::Error err = base::Error::Wrap("failed to resolve click type: ", clickType.error());
    log.Error(err, "Failed to resolve click type");
    return base::Fail(std::move(err));
  }

  ClickParams p{*x, *y, std::move(*clickType), *delay};
  log.Debug("Successfully resolved click parameters: x={}, y={}, type={}, delay={}", p.X, p.Y, p.ClickType, p.Delay);
  return p;
}

types::ExecutionResult ClickCommand::Run(const types::ExecutionContext& ctx, const ClickParams& p,
                                         const core::CommandLog& log) {
  if (ctx.Done()) {
    log.Warn("Click operation cancelled - context cancelled");
    return types::NewExecutionResult(types::WithError(ContextError(ctx)));
  }
  log.User("Clicking at coordinates ({},{})", p.X, p.Y);
  if (auto tapped = ctx.Device->Tap(ctx, p.X, p.Y); !tapped) {
    std::string line = log.Line("❌ Click failed at coordinates ({},{})", p.X, p.Y);
    ctx.Logger->Error(line, tapped.error());
    return types::NewExecutionResult(types::WithError(base::Error::Wrap(line + ": ", tapped.error())));
  }
  if (p.Delay > 0) {
    log.Debug("Waiting for {}ms delay after click", p.Delay);
    if (!ctx.WaitFor(PauseDuration(p.Delay))) {
      log.Warn("Delay after click interrupted - context cancelled");
      return types::NewExecutionResult(types::WithError(ContextError(ctx)));
    }
    log.Debug("Post-click delay completed");
  }
  log.User("✅ Successfully clicked at ({},{})", p.X, p.Y);
  return types::NewExecutionResult();
}

std::string ClickCommand::String() const { return fmt::format("ClickCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<ClickCommand>> NewClickCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<ClickCommand>(
      ClickPropertyDefinitions(), "invalid click command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

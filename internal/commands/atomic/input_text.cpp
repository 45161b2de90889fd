#include "internal/commands/atomic/input_text.h"

#include <utility>

#include <fmt/format.h>

#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/device.h"
#include "pkg/types/property_resolver.h"

namespace atomic {

std::vector<types::PropertyDefinition> InputTextPropertyDefinitions() {
  const std::string number(types::kPropertyNumber);
  return {
      {"x", number, false, int64_t{0}, StaticOrReferenceSource()},
      {"y", number, false, int64_t{0}, StaticOrReferenceSource()},
      {"text", std::string(types::kPropertyString), true, {}, StaticSource()},
      {"delay", number, false, int64_t{1000}, StaticSource()},
      {"enablePosition", std::string(types::kPropertyBoolean), false, false, StaticSource()},
  };
}

InputTextCommand::InputTextCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                   types::PropertyMap properties)
    : ResolvingCommand(std::move(id), std::move(name), types::kCommandInputText, std::move(errorConfig),
                       std::move(properties)) {}

base::Result<InputTextParams> InputTextCommand::ResolveFresh(const types::ExecutionContext& ctx,
                                                             const core::CommandLog& log) {
  types::PropertyResolver& resolver = *ctx.Resolver;

  // A resolver failure: the line, and the error behind `prefix`.
  auto failed = [&](const base::Error& cause, const char* line, const char* prefix) {
    base::Error err = base::Error::Wrap(prefix, cause);
    log.Error(err, "{}", line);
    return base::Fail(std::move(err));
  };
  auto invalid = [&](const char* line, const char* text) {
    base::Error err(text);
    log.Error(err, "{}", line);
    return base::Fail(std::move(err));
  };

  InputTextParams p;
  auto x = resolver.ResolveInt(ctx, Property("x"));
  if (!x) return failed(x.error(), "Failed to resolve X coordinate", "failed to resolve x coordinate: ");
  if (*x < 0) return invalid("Invalid X coordinate", "x coordinate must be greater than or equal to 0");
  p.X = *x;
  auto y = resolver.ResolveInt(ctx, Property("y"));
  if (!y) return failed(y.error(), "Failed to resolve Y coordinate", "failed to resolve y coordinate: ");
  if (*y < 0) return invalid("Invalid Y coordinate", "y coordinate must be greater than or equal to 0");
  p.Y = *y;
  auto enable = resolver.ResolveBool(ctx, Property("enablePosition"));
  if (!enable) return failed(enable.error(), "Failed to resolve enablePosition", "failed to resolve enablePosition: ");
  p.EnablePosition = *enable;
  auto delay = resolver.ResolveInt(ctx, Property("delay"));
  if (!delay) return failed(delay.error(), "Failed to resolve delay", "failed to resolve delay: ");
  if (*delay < 0) return invalid("Invalid delay value", "delay must be greater than or equal to 0");
  p.Delay = *delay;
  auto text = resolver.ResolveString(ctx, Property("text"));
  if (!text) return failed(text.error(), "Failed to resolve text", "failed to resolve text: ");
  p.Text = std::move(*text);

  log.Debug("Successfully resolved parameters: x={}, y={}, delay={}, enablePosition={}, text={}", p.X, p.Y, p.Delay,
            p.EnablePosition, p.Text);
  return p;
}

types::ExecutionResult InputTextCommand::Run(const types::ExecutionContext& ctx, const InputTextParams& p,
                                             const core::CommandLog& log) {
  if (p.EnablePosition) {
    log.Debug("Position enabled, tapping at coordinates ({},{})", p.X, p.Y);
    if (auto tapped = ctx.Device->Tap(ctx, p.X, p.Y); !tapped) {
      log.Error(tapped.error(), "Failed to tap at coordinates ({},{})", p.X, p.Y);
      return types::NewExecutionResult(types::WithError(base::Error::Wrap("click operation failed: ", tapped.error())));
    }
    log.Debug("Successfully tapped at coordinates ({},{})", p.X, p.Y);
  } else {
    log.Debug("Position not enabled, skipping tap operation");
  }

  if (p.Delay > 0) {
    log.Debug("Waiting for {}ms delay", p.Delay);
    // The pause watches the run: text typed after the user pressed Stop
    // would land in whatever has the focus by then.
    if (!ctx.WaitFor(PauseDuration(p.Delay))) {
      log.Warn("Delay before typing interrupted - context cancelled, no text typed");
      return types::NewExecutionResult(types::WithError(ContextError(ctx)));
    }
    log.Debug("Delay completed");
  }

  log.Debug("Inputting text: {}", p.Text);
  if (auto typed = ctx.Device->InputText(ctx, p.Text); !typed) {
    log.Error(typed.error(), "Failed to input text");
    return types::NewExecutionResult(
        types::WithError(base::Error::Wrap("input text operation failed: ", typed.error())));
  }
  if (p.EnablePosition) {
    log.User("Inputting text at coordinates ({},{}): {}", p.X, p.Y, p.Text);
  } else {
    log.User("Inputting text: {}", p.Text);
  }
  return types::NewExecutionResult();
}

std::string InputTextCommand::String() const { return fmt::format("InputTextCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<InputTextCommand>> NewInputTextCommand(const std::string& id, const std::string& name,
                                                                    const core::RawProperties& rawProperties,
                                                                    types::ErrorAction errorAction,
                                                                    std::string errorTargetBlockId, int64_t maxRetries,
                                                                    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<InputTextCommand>(
      InputTextPropertyDefinitions(), "invalid input text command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

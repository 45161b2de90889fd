/*
 * Pauses a program for a fixed number of milliseconds, or until its run is cancelled. Validate and
 * Execute each resolve the duration for themselves and share no state, so Execute repeats the
 * lower limit of 1 ms instead of relying on Validate. A cancelled wait is reported as an error, a
 * finished one as a plain success.
 */
#include "internal/commands/atomic/wait.h"

#include <utility>

#include <fmt/format.h>

#include "base/context.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/property_resolver.h"

namespace atomic {

// The duration must be a number from a static source.
std::vector<types::PropertyDefinition> WaitPropertyDefinitions() {
  return {{"duration", std::string(types::kPropertyNumber), true, {}, StaticSource()}};
}

WaitCommand::WaitCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                         types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandWait, std::move(errorConfig),
                    std::move(properties)) {}

base::Status WaitCommand::Validate(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Validating command");
  auto duration = ctx.Resolver->ResolveInt(ctx, Property("duration"));
  // Zero is refused along with negative values; 1 is the smallest duration that passes.
  if (!duration || *duration <= 0) {
    // The returned message is the same for both failures, so only the log tells them apart: it has
    // the resolver's error, or no cause when the value itself was too small.
    log.Error(duration ? base::OptionalError() : base::OptionalError(duration.error()), "Invalid duration");
    return base::Fail("duration must be positive and resolvable");
  }
  log.Debug("Validation successful, duration: {}ms", *duration);
  return base::Ok();
}

types::ExecutionResult WaitCommand::Execute(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");
  auto resolved = ctx.Resolver->ResolveInt(ctx, Property("duration"));
  if (!resolved || *resolved < 1) {
    // Validate refuses a duration below 1 first; without it there is no
    // resolver error to wrap, so the value is named instead.
    base::Error cause =
        resolved ? base::Errorf("duration must be at least 1ms, got {}ms", *resolved) : resolved.error();
    log.Error(cause, "Failed to resolve duration");
    // Both failures get this prefix, so a duration of 0 gives "failed to resolve duration:
    // duration must be at least 1ms, got 0ms".
    return types::NewExecutionResult(types::WithError(base::Error::Wrap("failed to resolve duration: ", cause)));
  }
  const int64_t duration = *resolved;
  log.Debug("Resolved duration: {}ms", duration);
  log.User("Waiting for {}ms...", duration);

  // Taken just before the wait, so the times logged below leave out resolving and the user line.
  const base::Clock::time_point start = base::Clock::now();
  // False means the context was cancelled before the time was up.
  if (!ctx.WaitFor(PauseDuration(duration))) {
    log.Warn("Wait interrupted after {}ms - context cancelled", MillisSince(start));
    // Returning the context's error keeps a shortened wait from passing as a completed one.
    return types::NewExecutionResult(types::WithError(ContextError(ctx)));
  }
  // The actual time can exceed the requested one, as the system may wake the task late.
  log.User("✅ Wait completed (requested: {}ms, actual: {}ms)", duration, MillisSince(start));
  return types::NewExecutionResult();
}

base::Status WaitCommand::Cleanup(const types::ExecutionContext& ctx) {
  core::CommandLog(*ctx.Logger, Name()).Debug("Cleanup called (no action needed)");
  return base::Ok();
}

std::string WaitCommand::String() const { return fmt::format("WaitCommand: {} ({})", Name(), ID()); }

// Fails with "invalid wait command properties: " in front of the cause when the raw properties do
// not fit the definition above.
base::Result<std::shared_ptr<WaitCommand>> NewWaitCommand(const std::string& id, const std::string& name,
                                                          const core::RawProperties& rawProperties,
                                                          types::ErrorAction errorAction,
                                                          std::string errorTargetBlockId, int64_t maxRetries,
                                                          std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<WaitCommand>(
      WaitPropertyDefinitions(), "invalid wait command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

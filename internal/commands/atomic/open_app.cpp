#include "internal/commands/atomic/open_app.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/context.h"
#include "internal/commands/atomic/pause.h"
#include "internal/commands/atomic/source_kinds.h"
#include "internal/commands/core/command_log.h"
#include "pkg/types/device.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"

namespace atomic {

namespace {

// Where the worker leaves its one result, and where the end of the time
// limit is noted; shared by the command and its worker.
struct ActivationSlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<base::Status> result;
  bool ended = false;
};

// Ends the activation's context on every way out of Execute, so that an
// abandoned activation sees it ended.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(base::Context ctx) : ctx_(std::move(ctx)) {}
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() { ctx_.Cancel(); }

 private:
  base::Context ctx_;
};

void StartWorker(std::shared_ptr<ActivationSlot> slot, base::Context ctx, std::shared_ptr<types::Device> device,
                 std::shared_ptr<types::Logger> logger, std::string commandName, std::string app) {
  std::thread([slot = std::move(slot), ctx = std::move(ctx), device = std::move(device), logger = std::move(logger),
               commandName = std::move(commandName), app = std::move(app)]() mutable {
    base::Status status = base::Ok();
    // Nothing may escape a thread body.
    try {
      core::CommandLog(*logger, commandName).Debug("Calling device.ActivateApp for '{}'", app);
      status = device->ActivateApp(ctx, app);
    } catch (const std::exception& e) {
      status = base::Fail(base::Errorf("panic: {}", e.what()));
    } catch (...) {
      status = base::Fail("panic: unknown exception");
    }
    {
      std::lock_guard lock(slot->mu);
      slot->result = std::move(status);
    }
    slot->cv.notify_all();
  }).detach();
}

}  // namespace

std::vector<types::PropertyDefinition> OpenApplicationPropertyDefinitions() {
  return {
      {"appName", std::string(types::kPropertyString), true, {}, StaticSource()},
      {"timeout", std::string(types::kPropertyNumber), false, kDefaultOpenAppTimeoutMillis, StaticSource()},
  };
}

OpenApplicationCommand::OpenApplicationCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                                               types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandOpenApp, std::move(errorConfig),
                    std::move(properties)) {}

base::Status OpenApplicationCommand::Validate(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Validating command");
  if (ID().empty()) {
    log.Error(std::nullopt, "Command ID is required");
    return base::Fail("command ID is required");
  }
  auto app = ctx.Resolver->ResolveString(ctx, Property("appName"));
  if (!app || app->empty()) {
    log.Error(app ? base::OptionalError() : base::OptionalError(app.error()),
              "Application name is required and must be resolvable");
    return base::Fail("application name is required and must be resolvable");
  }
  log.Debug("Application name '{}' is valid", *app);
  // An unresolvable timeout is left to Execute, which falls back to the default.
  if (auto timeout = ctx.Resolver->ResolveInt(ctx, Property("timeout")); timeout) {
    if (*timeout <= 0) {
      log.Error(std::nullopt, "Timeout must be greater than 0");
      return base::Fail("timeout must be greater than 0");
    }
    log.Debug("Timeout {}ms is valid", *timeout);
  }
  log.Debug("Validation successful");
  return base::Ok();
}

types::ExecutionResult OpenApplicationCommand::Execute(const types::ExecutionContext& ctx) {
  core::CommandLog log(*ctx.Logger, Name());
  log.Debug("Starting execution");
  auto resolvedApp = ctx.Resolver->ResolveString(ctx, Property("appName"));
  if (!resolvedApp) {
    log.Error(resolvedApp.error(), "Failed to resolve application name");
    return types::NewExecutionResult(
        types::WithError(base::Error::Wrap("failed to resolve application name: ", resolvedApp.error())));
  }
  const std::string app = std::move(*resolvedApp);
  log.Debug("Resolved application name: {}", app);

  int64_t timeout = kDefaultOpenAppTimeoutMillis;
  if (auto resolvedTimeout = ctx.Resolver->ResolveInt(ctx, Property("timeout")); resolvedTimeout) {
    timeout = *resolvedTimeout;
    log.Debug("Resolved timeout: {}ms", timeout);
  } else {
    log.Warn("Failed to resolve timeout, using default value of 2000ms");
  }

  log.User("Opening application '{}'", app);
  const base::Context activation = ctx.WithTimeout(PauseDuration(timeout));
  ReleaseOnExit release(activation);

  auto slot = std::make_shared<ActivationSlot>();
  base::CancelRegistration noteEnd = activation.OnCancel([slot] {
    {
      std::lock_guard lock(slot->mu);
      slot->ended = true;
    }
    slot->cv.notify_all();
  });
  StartWorker(slot, activation, ctx.Device, ctx.Logger, Name(), app);

  std::optional<base::Status> result;
  bool ended = false;
  {
    std::unique_lock lock(slot->mu);
    slot->cv.wait(lock, [&] { return slot->result.has_value() || slot->ended; });
    result = slot->result;
    ended = slot->ended;
  }
  noteEnd.Stop();

  // When the result and the end of the limit are both there, an activation
  // that succeeded wins, and a failure is told as the time-out or stop that
  // most likely caused it. The context is asked directly too: the device may
  // have seen it end before the end was noted in the slot.
  if (result && *result) {
    log.Debug("Successfully activated application '{}'", app);
    log.Debug("Updating storage with application status");
    (void)ctx.Storage->Set(ID(), "appName", app, types::kStorageString);
    (void)ctx.Storage->Set(ID(), "status", "activated", types::kStorageBool);
    log.User("Successfully opened application '{}'", app);
    return types::NewExecutionResult();
  }
  if (!ended && !activation.Done()) {
    log.Error(result->error(), "Failed to open application '{}'", app);
    return types::NewExecutionResult(
        types::WithError(base::Wrapf(result->error(), "failed to open application {}: ", app)));
  }
  const base::Error cause = ContextError(activation);
  if (cause.Is(base::ErrorKind::kDeadlineExceeded)) {
    log.Error(cause, "Timed out after {}ms while opening application '{}'", timeout, app);
    return types::NewExecutionResult(
        types::WithError(base::Errorf("timed out after {}ms while opening application {}", timeout, app)));
  }
  log.Error(cause, "Context cancelled while opening application '{}'", app);
  return types::NewExecutionResult(
      types::WithError(base::Errorf("context cancelled while opening application {}", app)));
}

std::string OpenApplicationCommand::String() const {
  return fmt::format("OpenApplicationCommand: {} ({})", Name(), ID());
}

base::Result<std::shared_ptr<OpenApplicationCommand>> NewOpenApplicationCommand(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorAction errorAction, std::string errorTargetBlockId, int64_t maxRetries,
    std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<OpenApplicationCommand>(
      OpenApplicationPropertyDefinitions(), "invalid open application command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

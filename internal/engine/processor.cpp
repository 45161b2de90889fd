#include "internal/engine/processor.h"

#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/resolver.h"
#include "internal/storage/store.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"

namespace engine {
namespace {

// Ends a derived context when the scope it serves is left, however it is left.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(base::Context ctx) : ctx_(std::move(ctx)) {}
  ~ReleaseOnExit() { ctx_.Cancel(); }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  base::Context ctx_;
};

base::Error PanicError(const char* what) { return base::Errorf("panic: {}", what); }
base::Error UnknownPanicError() { return base::Error("panic: unknown exception"); }

}  // namespace

Processor::Processor(std::shared_ptr<types::Device> device, std::shared_ptr<types::Logger> logger,
                     std::shared_ptr<types::Asset> asset_downloader, internal::utils::Logger log, int depth)
    : device_(std::move(device)),
      logger_(std::move(logger)),
      asset_downloader_(std::move(asset_downloader)),
      base_structured_logger_(std::move(log)),
      depth_(depth) {}

std::shared_ptr<Processor> Processor::NewProcessor(std::shared_ptr<types::Device> device,
                                                   std::shared_ptr<types::Logger> logger,
                                                   std::shared_ptr<types::Asset> asset_downloader,
                                                   internal::utils::Logger log) {
  return Create(std::move(device), std::move(logger), std::move(asset_downloader), std::move(log), 0);
}

std::shared_ptr<Processor> Processor::Create(std::shared_ptr<types::Device> device,
                                             std::shared_ptr<types::Logger> logger,
                                             std::shared_ptr<types::Asset> asset_downloader,
                                             internal::utils::Logger log, int depth) {
  auto store = std::make_shared<storage::Store>();
  logger->Info("[Processor] Initializing macro processor");
  logger->Debug("[Processor] Creating new storage store");
  // The resolver adds component = "resolver" to the logger itself.
  std::shared_ptr<types::PropertyResolver> resolver = NewProcessesPropertyResolver(store, log);
  std::shared_ptr<Processor> p(
      new Processor(std::move(device), std::move(logger), std::move(asset_downloader), std::move(log), depth));
  p->storage_ = std::move(store);
  p->resolver_ = std::move(resolver);
  p->program_ = std::make_unique<Program>();
  return p;
}

void Processor::SetSharedStack(std::vector<std::string> stack) {
  std::unique_lock lock(mu_);
  shared_stack_ = std::make_shared<std::vector<std::string>>(std::move(stack));
}

void Processor::AddSubroutines(const types::SubroutineMap& subroutines) {
  std::unique_lock lock(mu_);
  auto merged =
      subroutines_ ? std::make_shared<types::SubroutineMap>(*subroutines_) : std::make_shared<types::SubroutineMap>();
  for (const auto& [name, commands] : subroutines) (*merged)[name] = commands;
  subroutines_ = std::move(merged);
}

void Processor::ClearStorage() {
  logger_->Info("[Processor] Clearing storage");
  (void)storage_->Clear();
}

base::Status Processor::Execute(const base::Context& ctx, const types::CommandList& commands) {
  // Faults inside a command are caught per command; this guard keeps a
  // fault of the loop itself (the run log, say) from leaving the run.
  try {
    return ExecuteLoop(ctx, commands);
  } catch (const std::exception& e) {
    return base::Fail(PanicError(e.what()));
  } catch (...) {
    return base::Fail(UnknownPanicError());
  }
}

base::Status Processor::ExecuteLoop(const base::Context& ctx, const types::CommandList& commands) {
  const size_t total = commands.size();
  logger_->Info(fmt::format("[Processor] Starting execution of {} commands", total));
  logger_->Debug("[Processor] Loading commands into program memory");
  if (auto st = program_->Load(commands); !st) return st;

  int64_t steps = 0;
  while (!program_->IsFinished()) {
    if (base::OptionalError err = ctx.Err()) {
      logger_->Error("[Processor] Execution cancelled by context", err);
      return base::Fail(base::Error::Wrap("execution cancelled: ", *err));
    }
    auto command = program_->CurrentCommand();
    if (!command) return base::Fail(command.error());
    ++steps;
    logger_->Debug(fmt::format("[Processor] Executing command {}/{}: [{}] {}", steps, total, (*command)->Type(),
                               (*command)->ID()));

    base::Result<bool> advance = executeCommand(ctx, *command);
    if (!advance) {
      // A command that fails because the run was stopped reports the stop,
      // not its own symptom of it.
      if (base::OptionalError err = ctx.Err()) {
        logger_->Error("[Processor] Execution cancelled during command execution", err);
        return base::Fail(base::Error::Wrap("execution cancelled during command execution: ", *err));
      }
      logger_->Error("[Processor] Command execution failed", advance.error());
      return base::Fail(base::Error::Wrap("command execution failed: ", advance.error()));
    }
    if (*advance) {
      logger_->Debug("[Processor] Advancing to next command");
      if (auto st = program_->Advance(); !st) return st;
    }
  }
  logger_->Info(fmt::format("[Processor] Execution completed successfully. Total commands executed: {}", steps));
  return base::Ok();
}

base::Result<bool> Processor::executeCommand(const base::Context& ctx, const std::shared_ptr<types::Command>& command) {
  logger_->Info(fmt::format("[Processor] Executing command: [{}] {} (PC: {})", command->Type(), command->ID(),
                            program_->GetPC()));
  base::Error fault = UnknownPanicError();
  try {
    return ExecuteCommandSteps(ctx, *command);
  } catch (const std::exception& e) {
    fault = PanicError(e.what());
  } catch (...) {
    fault = UnknownPanicError();
  }
  logger_->Error("[Processor] Recovered from panic during command execution", fault);
  return base::Fail(std::move(fault));
}

base::Result<bool> Processor::ExecuteCommandSteps(const base::Context& ctx, types::Command& command) {
  const std::string id = command.ID();
  const types::CommandType type = command.Type();

  logger_->Debug("[Processor] Creating execution context");
  types::ExecutionContext exec_ctx = NewExecutionContext(ctx);

  base::Context limited = ctx.WithTimeout(resolution_timeout_);
  ReleaseOnExit release(limited);

  logger_->Debug("[Processor] Resolving command properties");
  auto resolved = resolver_->ResolveProperties(limited, command.Properties());
  if (!resolved) {
    logger_->Error("[Processor] Failed to resolve command properties", resolved.error());
    return base::Fail(base::Wrapf(resolved.error(), "failed to resolve command properties for {}: ", id));
  }

  logger_->Debug(fmt::format("[Processor] Validating command [{}] {}", type, id));
  if (auto st = command.Validate(exec_ctx); !st) {
    logger_->Error("[Processor] Command validation failed", st.error());
    return base::Fail(base::Wrapf(st.error(), "command validation failed for {}: ", id));
  }
  logger_->Debug("[Processor] Command validation successful");

  types::ExecutionResult result = command.Execute(exec_ctx);
  if (result.Error) {
    logger_->Error("[Processor] Command execution failed", result.Error);
    return base::Fail(base::Wrapf(*result.Error, "command execution failed for {}: ", id));
  }
  logger_->Info(fmt::format("[Processor] Command [{}] {} executed successfully", type, id));

  if (!result.CallSubroutine.empty()) {
    if (auto st = RunSubroutine(ctx, result.CallSubroutine, command, exec_ctx); !st) return base::Fail(st.error());
    return true;
  }

  if (!result.JumpToLabel.empty()) {
    logger_->Info(fmt::format("[Processor] Jumping to label: '{}'", result.JumpToLabel));
    if (auto st = program_->JumpToLabel(result.JumpToLabel); !st) {
      logger_->Error("[Processor] Failed to jump to command", st.error());
      return base::Fail(base::Error::Wrap("failed to jump to command: ", st.error()));
    }
    logger_->Debug(fmt::format("[Processor] Successfully jumped to label '{}'", result.JumpToLabel));
    return false;
  }

  logger_->Debug(fmt::format("[Processor] Cleaning up command [{}] {}", type, id));
  if (auto st = command.Cleanup(exec_ctx); !st) {
    logger_->Warn(fmt::format("[Processor] Command cleanup failed for [{}] {}: {}", type, id, st.error()));
  }
  return true;
}

base::Status Processor::RunSubroutine(const base::Context& ctx, const std::string& name, types::Command& caller,
                                      const types::ExecutionContext& caller_ctx) {
  logger_->Info(fmt::format("[Processor] Calling subroutine: '{}'", name));

  std::shared_ptr<const types::SubroutineMap> subroutines;
  std::shared_ptr<std::vector<std::string>> shared_stack;
  {
    std::shared_lock lock(mu_);
    subroutines = subroutines_;
    shared_stack = shared_stack_;
  }
  auto found = subroutines ? subroutines->find(name) : types::SubroutineMap::const_iterator{};
  if (!subroutines || found == subroutines->end()) {
    logger_->Error(fmt::format("[Processor] Subroutine '{}' not found", name), base::Error("Not Exist"));
    return base::Fail(base::Errorf("subroutine '{}' not found", name));
  }
  logger_->Debug(fmt::format("[Processor] Successfully found subroutine '{}'", name));

  if (depth_ >= kMaxSubroutineDepth) {
    base::Error err = base::Errorf("subroutine call depth exceeds {}", kMaxSubroutineDepth);
    logger_->Error(fmt::format("[Processor] Subroutine '{}' not started: calls nested too deeply", name), err);
    return base::Fail(std::move(err));
  }
  logger_->Debug(fmt::format("[Processor] Loading subroutine '{}' into program memory", name));

  const types::CommandList& commands = found->second;
  std::shared_ptr<Processor> child = Create(device_, logger_, asset_downloader_, base_structured_logger_, depth_ + 1);
  child->resolution_timeout_ = resolution_timeout_;
  // The map is never changed in place, so sharing it is as good as a copy.
  child->subroutines_ = subroutines;
  child->shared_stack_ = shared_stack;
  if (auto st = child->program_->Load(commands); !st) return st;

  // Argument sources are resolved in the caller's scope.
  auto arguments = caller.GetInputArguments(caller_ctx);
  if (!arguments) return base::Fail(arguments.error());
  for (const auto& [unused_key, argument] : *arguments) {
    for (const auto& [unused_name, property] : argument.Properties) {
      if (auto st = child->storage_->Set(argument.ID, property.Name, property.Value, types::kStorageAny); !st) {
        return st;
      }
    }
  }
  logger_->Debug(fmt::format("[Processor] Successfully loaded subroutine '{}' into program memory", name));
  logger_->Debug(fmt::format("[Processor] Executing subroutine '{}'", name));

  if (auto st = child->Execute(ctx, commands); !st) {
    logger_->Error("[Processor] Subroutine execution failed", st.error());
    return base::Fail(base::Error::Wrap("subroutine execution failed: ", st.error()));
  }
  logger_->Debug(fmt::format("[Processor] Successfully executed subroutine '{}'", name));
  logger_->Debug(fmt::format("[Processor] Cleaning up subroutine '{}'", name));
  logger_->Debug(fmt::format("[Processor] Successfully cleaned up subroutine '{}'", name));
  return base::Ok();
}

types::ExecutionContext Processor::NewExecutionContext(const base::Context& ctx) const {
  types::ExecutionContext exec_ctx(ctx);
  exec_ctx.Storage = storage_;
  exec_ctx.Device = device_;
  exec_ctx.Logger = logger_;
  exec_ctx.Resolver = resolver_;
  exec_ctx.AssetDownloader = asset_downloader_;
  std::shared_lock lock(mu_);
  exec_ctx.sharedStack = shared_stack_;
  exec_ctx.subroutines = subroutines_;
  return exec_ctx;
}

}  // namespace engine

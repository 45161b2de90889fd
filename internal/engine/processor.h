// The program interpreter: runs a command list with a program counter,
// validating and executing each command against this program's store, and
// follows jumps and subroutine calls. A subroutine runs in a child processor
// with a store of its own, on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/engine/program.h"
#include "internal/utils/logger.h"
#include "pkg/types/asset.h"
#include "pkg/types/command.h"
#include "pkg/types/device.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/logger.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"

namespace engine {

// The limit of the up-front resolution of a command's properties.
inline constexpr std::chrono::seconds kPropertyResolutionTimeout{30};

// The deepest nesting of subroutine calls: the main program is level 0, and
// a call made at this level fails. Each level nests an interpreter on the
// run's own stack, so an endless self-call must end in an error, not a crash.
inline constexpr int kMaxSubroutineDepth = 64;

class Processor {
 public:
  // A processor with a new, empty store and a resolver over it; `log` is the
  // run's diagnostic logger, handed to the resolver (with component
  // "resolver") and to child processors.
  static std::shared_ptr<Processor> NewProcessor(std::shared_ptr<types::Device> device,
                                                 std::shared_ptr<types::Logger> logger,
                                                 std::shared_ptr<types::Asset> asset_downloader,
                                                 internal::utils::Logger log);

  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  void SetSharedStack(std::vector<std::string> stack);
  // Adds (or replaces by name) the given subroutines.
  void AddSubroutines(const types::SubroutineMap& subroutines);
  // Empties the store: no variables, no command outputs.
  void ClearStorage();

  // Loads `commands` and runs them from the first. Never throws: a fault
  // inside a command becomes a "panic: ..." error.
  base::Status Execute(const base::Context& ctx, const types::CommandList& commands);

  // For tests: the limit of the up-front property resolution (inherited by
  // child processors).
  void SetPropertyResolutionTimeout(std::chrono::nanoseconds timeout) { resolution_timeout_ = timeout; }

  // This processor's store (a subroutine's processor has its own).
  const std::shared_ptr<types::Storage>& Storage() const { return storage_; }

 private:
  Processor(std::shared_ptr<types::Device> device, std::shared_ptr<types::Logger> logger,
            std::shared_ptr<types::Asset> asset_downloader, internal::utils::Logger log, int depth);

  static std::shared_ptr<Processor> Create(std::shared_ptr<types::Device> device, std::shared_ptr<types::Logger> logger,
                                           std::shared_ptr<types::Asset> asset_downloader, internal::utils::Logger log,
                                           int depth);

  base::Status ExecuteLoop(const base::Context& ctx, const types::CommandList& commands);
  // Whether to advance, or the command's failure.
  base::Result<bool> executeCommand(const base::Context& ctx, const std::shared_ptr<types::Command>& command);
  base::Result<bool> ExecuteCommandSteps(const base::Context& ctx, types::Command& command);
  base::Status RunSubroutine(const base::Context& ctx, const std::string& name, types::Command& caller,
                             const types::ExecutionContext& caller_ctx);
  types::ExecutionContext NewExecutionContext(const base::Context& ctx) const;

  std::shared_ptr<types::Device> device_;
  std::shared_ptr<types::Storage> storage_;
  std::shared_ptr<types::PropertyResolver> resolver_;
  std::unique_ptr<Program> program_;
  std::shared_ptr<types::Logger> logger_;
  mutable std::shared_mutex mu_;
  std::shared_ptr<types::Asset> asset_downloader_;
  // Replaced, never changed in place, so execution contexts keep a stable view.
  std::shared_ptr<const types::SubroutineMap> subroutines_;
  std::shared_ptr<std::vector<std::string>> shared_stack_;
  internal::utils::Logger base_structured_logger_;
  std::chrono::nanoseconds resolution_timeout_ = kPropertyResolutionTimeout;
  // 0 for the main program, one more for each subroutine call.
  int depth_ = 0;
};

}  // namespace engine

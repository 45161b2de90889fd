// The command registry: from a command type key of the macro document to the
// constructor that builds a command of that kind. One registry serves the
// process; it is filled with the built-in kinds on first use.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/commands/atomic/vision.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/command.h"
#include "pkg/types/error_config.h"
#include "pkg/types/kinds.h"

namespace registry {

using CommandCreator = std::function<base::Result<std::shared_ptr<types::Command>>(
    const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
    types::ErrorConfig errorConfig, const core::RawInputValues& rawInputValues)>;

class Registry {
 public:
  Registry() = default;
  // A registry whose built-in image commands use `vision`'s matcher and OCR
  // (unset parts: the process-wide ones); nothing is registered yet.
  explicit Registry(atomic::Vision vision) : vision_(std::move(vision)) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Fails with "command type already registered: <key>" and keeps the first
  // entry when the key is taken.
  base::Status Register(const types::CommandType& key, CommandCreator creator);

  // Builds a command of the kind `key` names (compared exactly, case
  // included). The constructor runs outside the lock, so constructors may
  // run on several threads at once; its result is returned unchanged.
  base::Result<std::shared_ptr<types::Command>> Create(const types::CommandType& key, const std::string& id,
                                                       const std::string& name,
                                                       const core::RawProperties& rawProperties,
                                                       types::ErrorConfig errorConfig,
                                                       const core::RawInputValues& rawInputValues) const;

  // Registers every built-in kind in order; a failed registration is skipped.
  void RegisterDefaultCommands();

 private:
  atomic::Vision vision_;
  mutable std::shared_mutex mu_;
  std::map<types::CommandType, CommandCreator> creators_;
};

// The process-wide registry, created and filled with the built-in kinds on
// the first call; concurrent first callers wait for it. Never destroyed.
Registry& GetInstance();

struct DefaultCommand {
  std::string_view key;
  CommandCreator creator;
};

// The built-in kinds in registration order: the one list each kind is added to.
std::vector<DefaultCommand> DefaultCommands();
// The same, the image commands built with `vision`.
std::vector<DefaultCommand> DefaultCommands(const atomic::Vision& vision);

// Adapts a constructor of the common shape (identifier, name, raw property
// maps, error action, error target, maximum retries, retry interval); the
// raw input values are dropped.
template <typename Constructor>
CommandCreator FromConstructor(Constructor constructor) {
  return [constructor = std::move(constructor)](
             const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
             types::ErrorConfig errorConfig,
             const core::RawInputValues&) -> base::Result<std::shared_ptr<types::Command>> {
    auto command = constructor(id, name, rawProperties, std::move(errorConfig.Action),
                               std::move(errorConfig.TargetBlockId), errorConfig.MaxRetries, errorConfig.RetryInterval);
    if (!command) return base::Fail(std::move(command.error()));
    return std::shared_ptr<types::Command>(std::move(*command));
  };
}

// Adapts a constructor that also takes the raw input values last (the
// subroutine call).
template <typename Constructor>
CommandCreator FromConstructorWithInputValues(Constructor constructor) {
  return [constructor = std::move(constructor)](
             const std::string& id, const std::string& name, const core::RawProperties& rawProperties,
             types::ErrorConfig errorConfig,
             const core::RawInputValues& rawInputValues) -> base::Result<std::shared_ptr<types::Command>> {
    auto command =
        constructor(id, name, rawProperties, std::move(errorConfig.Action), std::move(errorConfig.TargetBlockId),
                    errorConfig.MaxRetries, errorConfig.RetryInterval, rawInputValues);
    if (!command) return base::Fail(std::move(command.error()));
    return std::shared_ptr<types::Command>(std::move(*command));
  };
}

}  // namespace registry

// The record every command operation receives: the run's cancellation
// context and the run's parts. It is a base::Context itself (the context is
// its base), so it answers Done/Err/WaitFor/OnCancel/... directly and can be
// passed wherever a base::Context is expected. Copies are cheap and share
// everything.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"

namespace types {

class Asset;
class Command;
class Device;
class Logger;
class PropertyResolver;
class Storage;

using CommandList = std::vector<std::shared_ptr<Command>>;
// A run's subroutines by name.
using SubroutineMap = std::map<std::string, CommandList>;

// The parts are shared pointers: work a command leaves running (an
// abandoned app activation) may outlive the command and its interpreter.
struct ExecutionContext : base::Context {
  ExecutionContext() = default;
  explicit ExecutionContext(base::Context context) : base::Context(std::move(context)) {}

  // The run's cancellation context.
  const base::Context& Ctx() const { return *this; }

  // Whether `subroutines` has an entry of that name.
  bool IsSubroutineExists(const std::string& name) const;

  // The store of the current program (a subroutine has its own).
  std::shared_ptr<types::Storage> Storage;
  std::shared_ptr<types::Device> Device;
  // The run log.
  std::shared_ptr<types::Logger> Logger;
  // The property resolver over Storage.
  std::shared_ptr<types::PropertyResolver> Resolver;
  // The run's asset cache.
  std::shared_ptr<types::Asset> AssetDownloader;
  // Shared by a run and its subroutines; null until the interpreter sets one.
  std::shared_ptr<std::vector<std::string>> sharedStack;
  // Null when the run has no subroutines.
  std::shared_ptr<const SubroutineMap> subroutines;
};

}  // namespace types

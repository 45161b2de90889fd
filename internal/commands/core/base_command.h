// What every command is built around: its identity, kind and error settings,
// with the operations most kinds take unchanged. A concrete command derives
// from it, keeps its own parsed properties beside it and supplies its own
// Execute, Validate and String.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "pkg/types/command.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace core {

class BaseCommand : public types::Command {
 public:
  // One attempt of a retried operation.
  using Step = std::function<base::Status()>;
  // Waits between attempts; replaced in tests.
  using RetrySleep = std::function<void(std::chrono::nanoseconds)>;

  // `errorConfig` may be null; the retry then uses the default settings.
  BaseCommand(std::string id, std::string name, types::CommandType type,
              std::shared_ptr<const types::ErrorConfig> errorConfig);
  BaseCommand(std::string id, std::string name, types::CommandType type, types::ErrorConfig errorConfig);

  std::string ID() const override { return id_; }
  std::string Name() const { return name_; }
  types::CommandType Type() const override { return cmdType_; }
  // Always empty: commands read their parameters from their own parsed map.
  types::PropertyMap Properties() const override { return properties_; }
  std::shared_ptr<const types::ErrorConfig> GetErrorConfig() const override { return errorConfig_; }

  // A plain success.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  base::Status Validate(const types::ExecutionContext& ctx) override;
  base::Status Cleanup(const types::ExecutionContext& ctx) override;
  // No arguments: only a subroutine call has any.
  base::Result<types::InputArgumentMap> GetInputArguments(const types::ExecutionContext& ctx) override;

  // "BaseCommand{ID=<id>, Name=<name>, Type=<type>}".
  virtual std::string String() const;

  // Runs `step` up to MaxRetries + 1 times (at least once), waiting
  // RetryInterval between failed attempts; fails with
  // "failed after <n> attempts: <last error>". The waits do not watch `ctx`.
  base::Status ExecuteWithRetry(const types::ExecutionContext& ctx, const Step& step) const;
  base::Status ExecuteWithRetry(const types::ExecutionContext& ctx, const Step& step, const RetrySleep& sleep) const;

 private:
  std::string id_;
  std::string name_;
  types::CommandType cmdType_;
  types::PropertyMap properties_;
  std::shared_ptr<const types::ErrorConfig> errorConfig_;
};

}  // namespace core

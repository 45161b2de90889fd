#include "internal/commands/core/base_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

namespace core {

BaseCommand::BaseCommand(std::string id, std::string name, types::CommandType type,
                         std::shared_ptr<const types::ErrorConfig> errorConfig)
    : id_(std::move(id)), name_(std::move(name)), cmdType_(std::move(type)), errorConfig_(std::move(errorConfig)) {}

BaseCommand::BaseCommand(std::string id, std::string name, types::CommandType type, types::ErrorConfig errorConfig)
    : BaseCommand(std::move(id), std::move(name), std::move(type),
                  std::make_shared<const types::ErrorConfig>(std::move(errorConfig))) {}

types::ExecutionResult BaseCommand::Execute(const types::ExecutionContext&) { return types::NewExecutionResult(); }

base::Status BaseCommand::Validate(const types::ExecutionContext&) { return base::Ok(); }

base::Status BaseCommand::Cleanup(const types::ExecutionContext&) { return base::Ok(); }

base::Result<types::InputArgumentMap> BaseCommand::GetInputArguments(const types::ExecutionContext&) {
  return types::InputArgumentMap{};
}

std::string BaseCommand::String() const {
  return fmt::format("BaseCommand{{ID={}, Name={}, Type={}}}", id_, name_, cmdType_);
}

base::Status BaseCommand::ExecuteWithRetry(const types::ExecutionContext& ctx, const Step& step) const {
  return ExecuteWithRetry(ctx, step, [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
}

base::Status BaseCommand::ExecuteWithRetry(const types::ExecutionContext&, const Step& step,
                                           const RetrySleep& sleep) const {
  const types::ErrorConfig config = errorConfig_ ? *errorConfig_ : types::ErrorConfig{};
  // A negative count still makes one attempt: failing without ever running
  // the step would report an error that nothing produced.
  const int64_t retries = std::max<int64_t>(config.MaxRetries, 0);
  std::optional<base::Error> last;
  for (int64_t attempt = 0; attempt <= retries; ++attempt) {
    auto status = step();
    if (status) return base::Ok();
    last = std::move(status.error());
    if (attempt < retries) sleep(config.RetryInterval);
  }
  return base::Fail(base::Wrapf(std::move(*last), "failed after {} attempts: ", retries + 1));
}

}  // namespace core

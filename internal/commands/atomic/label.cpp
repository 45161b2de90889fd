#include "internal/commands/atomic/label.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace atomic {

LabelCommand::LabelCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                           types::PropertyMap properties)
    : ParsedCommand(std::move(id), std::move(name), types::kCommandLabel, std::move(errorConfig),
                    std::move(properties)) {}

types::ExecutionResult LabelCommand::Execute(const types::ExecutionContext&) { return types::NewExecutionResult(); }

base::Status LabelCommand::Validate(const types::ExecutionContext&) {
  if (ID().empty()) return base::Fail("label ID is required");
  return base::Ok();
}

base::Status LabelCommand::Cleanup(const types::ExecutionContext&) { return base::Ok(); }

std::string LabelCommand::String() const { return fmt::format("LabelCommand: {} ({})", Name(), ID()); }

base::Result<std::shared_ptr<LabelCommand>> NewLabelCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval) {
  return core::NewParsed<LabelCommand>(
      {}, "invalid label command properties: ", id, name, rawProperties,
      core::MakeErrorConfig(std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval));
}

}  // namespace atomic

#include "internal/commands/atomic/label.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/core/property_parser.h"

namespace atomic {

LabelCommand::LabelCommand(std::string id, std::string name, types::ErrorConfig errorConfig,
                           types::PropertyMap properties)
    : BaseCommand(std::move(id), std::move(name), std::string(types::kCommandLabel), std::move(errorConfig)),
      properties_(std::move(properties)) {}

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
  types::ErrorConfig config{std::move(errorAction), std::move(errorTargetBlockId), maxRetries, retryInterval};
  auto properties = core::ParseKindProperties({}, rawProperties, "invalid label command properties: ");
  if (!properties) return base::Fail(std::move(properties.error()));
  return std::make_shared<LabelCommand>(id, name, std::move(config), std::move(*properties));
}

}  // namespace atomic

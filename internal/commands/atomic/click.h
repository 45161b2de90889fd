// `click`: one tap at a point of the device's screen, then a pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/base_command.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/error_config.h"
#include "pkg/types/execution_context.h"
#include "pkg/types/execution_result.h"
#include "pkg/types/kinds.h"
#include "pkg/types/property.h"

namespace atomic {

struct ClickParams {
  int64_t X = 0;
  int64_t Y = 0;
  // Logged only: every click is one tap.
  std::string ClickType;
  // Milliseconds after the tap.
  int64_t Delay = 0;

  friend bool operator==(const ClickParams&, const ClickParams&) = default;
};

// x, y (required, static or reference), clickType ("single"), delay (100).
std::vector<types::PropertyDefinition> ClickPropertyDefinitions();

class ClickCommand : public core::BaseCommand {
 public:
  ClickCommand(std::string id, std::string name, types::ErrorConfig errorConfig, types::PropertyMap properties);

  // Resolves and checks the parameters, keeping them for Execute.
  base::Status Validate(const types::ExecutionContext& ctx) override;
  // Taps once, then pauses `delay` ms unless the run is stopped first.
  types::ExecutionResult Execute(const types::ExecutionContext& ctx) override;
  // "ClickCommand: <name> (<id>)".
  std::string String() const override;

  const types::PropertyMap& ParsedProperties() const { return properties_; }
  bool HasResolvedParams() const { return resolvedParams_.has_value(); }

 private:
  base::Result<ClickParams> resolveClickParams(const types::ExecutionContext& ctx);

  types::PropertyMap properties_;
  std::optional<ClickParams> resolvedParams_;
};

// Fails with "invalid click command properties: <cause>".
base::Result<std::shared_ptr<ClickCommand>> NewClickCommand(const std::string& id, const std::string& name,
                                                            const core::RawProperties& rawProperties,
                                                            types::ErrorAction errorAction,
                                                            std::string errorTargetBlockId, int64_t maxRetries,
                                                            std::chrono::nanoseconds retryInterval);

}  // namespace atomic

// Settings of a log block: write a line, optionally with a variable's value,
// to the run log.
#pragma once

#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct LogBlockConfig : SettingsConfig {
  std::string Label;
  std::string Message;
  std::optional<OptionalValueSelection> Variable;
  bool IsValid = false;

  // Message "Debug message", no variable.
  static LogBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<LogBlockConfig> NewLogBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

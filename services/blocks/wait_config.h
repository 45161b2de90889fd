// Settings of a wait block: pause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/settings.h"

namespace blocks {

struct WaitBlockConfig : SettingsConfig {
  std::string Label;
  std::optional<int64_t> Duration;  // milliseconds
  bool IsValid = false;

  // Duration 1000.
  static WaitBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<WaitBlockConfig> NewWaitBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

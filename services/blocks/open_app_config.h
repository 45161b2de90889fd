// Settings of an open-app block: start an app by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/settings.h"

namespace blocks {

struct OpenAppBlockConfig : SettingsConfig {
  std::string Label;
  std::string AppName;
  int64_t Timeout = 0;  // milliseconds
  bool IsValid = false;

  // No app name, timeout 1000.
  static OpenAppBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<OpenAppBlockConfig> NewOpenAppBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

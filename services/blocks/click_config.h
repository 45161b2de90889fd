// Settings of a click block: tap or click at a point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct ClickBlockConfig : SettingsConfig {
  std::string Label;
  std::optional<int64_t> Delay;  // milliseconds
  std::optional<ValueSelection> X;
  std::optional<ValueSelection> Y;
  bool IsValid = false;

  // Delay 1000, both coordinates static 0.
  static ClickBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<ClickBlockConfig> NewClickBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

// Settings of a swipe block: swipe between two points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct SwipeBlockConfig : SettingsConfig {
  std::string Label;
  std::optional<ValueSelection> StartX;
  std::optional<ValueSelection> StartY;
  std::optional<ValueSelection> EndX;
  std::optional<ValueSelection> EndY;
  std::optional<int64_t> Duration;  // milliseconds
  bool IsValid = false;

  // The four coordinates static 0, duration 1000.
  static SwipeBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<SwipeBlockConfig> NewSwipeBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

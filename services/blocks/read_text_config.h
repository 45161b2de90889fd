// Settings of a read-text block: read and filter the text in a screen region.
#pragma once

#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct ReadTextBlockConfig : SettingsConfig {
  std::string Label;
  ScreenShot Screenshot;
  ValueSelection TopLeftX;
  ValueSelection TopLeftY;
  ValueSelection BottomRightX;
  ValueSelection BottomRightY;
  blocks::TextFilter TextFilter;
  bool IsValid = false;

  // Own screenshot, the four corners static 0, no filter.
  static ReadTextBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<ReadTextBlockConfig> NewReadTextBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

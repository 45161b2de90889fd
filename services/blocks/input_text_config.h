// Settings of an input-text block: type text, optionally at a position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct InputTextBlockConfig : SettingsConfig {
  std::string Label;
  std::string Text;
  std::optional<int64_t> Delay;  // milliseconds
  bool EnablePosition = false;
  std::optional<ValueSelection> X;
  std::optional<ValueSelection> Y;
  bool IsValid = false;

  // Text "Test", delay 1000, position off, coordinates static without value.
  static InputTextBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<InputTextBlockConfig> NewInputTextBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

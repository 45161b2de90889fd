// Settings of a comparison: a conditional's rule branch, and the loop's
// exit-if and start-over-if blocks, which share this record.
#pragma once

#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct ConditionBlockConfig : SettingsConfig {
  std::string Label;
  ValueSelection LeftOperand;  // always another block's output
  ValueSelection RightOperand;
  std::string Operator;
  bool IsValid = false;

  // Left operand a reference not yet chosen, right operand static 0, "==".
  static ConditionBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  // Always of type "condition", and without an error configuration.
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<ConditionBlockConfig> NewConditionBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

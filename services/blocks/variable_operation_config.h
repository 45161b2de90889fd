// Settings of a variable-operation block: change a variable by a value.
#pragma once

#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct VariableOperationBlockConfig : SettingsConfig {
  std::string Label;
  ValueSelection Value;
  std::string Operation;  // VariableOperation
  ValueSelection Variable;  // always a reference to a variable
  bool IsValid = false;

  // Value static 0, operation "add", variable a reference not yet chosen.
  static VariableOperationBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<VariableOperationBlockConfig> NewVariableOperationBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

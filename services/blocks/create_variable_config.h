// Settings of a create-variable block. The variable is named by the node's
// identifier ("var-" and a UUID), not by its label.
#pragma once

#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct CreateVariableBlockConfig : SettingsConfig {
  std::string ID;  // the node's identifier
  std::string Label;
  ValueSelection Value;
  bool IsValid = false;

  // Value static 0; identifier and label empty.
  static CreateVariableBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<CreateVariableBlockConfig> NewCreateVariableBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

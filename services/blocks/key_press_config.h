// Settings of a key-press block: press a key, optionally with modifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/blocks/settings.h"

namespace blocks {

struct KeyPressBlockConfig : SettingsConfig {
  std::string Label;
  std::string Key;                     // a name of the key-code table
  std::vector<std::string> Modifiers;  // KeyPressBlockModifier texts
  std::optional<int64_t> Duration;     // milliseconds
  bool IsValid = false;

  // Key "KEYCODE_A", no modifiers, duration 1000.
  static KeyPressBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<KeyPressBlockConfig> NewKeyPressBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

// Settings of a loop group: run forever or a number of times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/settings.h"

namespace blocks {

struct LoopBlockConfig : SettingsConfig {
  std::string Label;
  std::string IterationType;       // IterationType
  std::optional<int64_t> Counter;  // the count of a "counter" loop
  bool IsValid = false;

  // An infinite loop without a counter.
  static LoopBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

std::optional<LoopBlockConfig> NewLoopBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

// Settings of a find-object block: find a template image on the screen and
// optionally click on what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/blocks/components.h"
#include "services/blocks/settings.h"

namespace blocks {

struct FindObjectBlockConfig : SettingsConfig {
  std::string Label;
  std::optional<Image> TemplateImage;
  double ConfidenceThreshold = 0;  // match score between 0 and 1
  std::optional<int64_t> Timeout;  // milliseconds
  bool ContinuousMode = false;
  std::optional<int64_t> CaptureInterval;  // milliseconds
  std::optional<int64_t> MaxMatches;
  bool AutoClick = false;
  std::string ClickBehavior;       // ClickBehavior
  std::string ClickSettings;       // ClickSettings
  std::optional<int64_t> ClickDelay;  // milliseconds
  std::string ClickType;           // ClickType
  ScreenShot Screenshot;
  bool IsValid = false;

  // No template image, threshold 0.8, timeout 1000, capture interval 1000,
  // one match, first match clicked at the centre after 100 ms, single click,
  // own screenshot.
  static FindObjectBlockConfig Defaults();

  std::optional<FieldErrors> Validate() override;
  base::Status ReadJson(const base::json::Node& object) override;
  BlockConfig ToBlockConfig() const override;
  ExecutionConfig ToExecutionConfig() const override;
  bool Valid() const override { return IsValid; }
};

// Also says on standard output why a map does not fit.
std::optional<FindObjectBlockConfig> NewFindObjectBlockConfigFromMap(const types::ValueMap& settings);

}  // namespace blocks

#include "services/blocks/find_object_config.h"

#include <cstdio>

#include <fmt/format.h>

#include "pkg/types/value_format.h"
#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "FindObjectBlockConfig";
}  // namespace

FindObjectBlockConfig FindObjectBlockConfig::Defaults() {
  FindObjectBlockConfig c;
  c.ConfidenceThreshold = 0.8;
  c.Timeout = 1000;
  c.CaptureInterval = 1000;
  c.MaxMatches = 1;
  c.ClickBehavior = kClickFirstMatch;
  c.ClickSettings = kClickCenter;
  c.ClickDelay = 100;
  c.ClickType = kClickSingle;
  c.Screenshot = ScreenShot::SelfCapture();
  return c;
}

std::optional<FieldErrors> FindObjectBlockConfig::Validate() {
  FindObjectBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("templateImage", c.TemplateImage, Present{"Template image is required"}, Nested{})
      .Field("timeout", c.Timeout, Present{"Timeout is required"}, Min{0, "Timeout must be greater than or equal to 0"})
      .Field("captureInterval", c.CaptureInterval, Present{"Capture interval is required"},
             Min{0, "Capture interval must be greater than or equal to 0"})
      .Field("maxMatches", c.MaxMatches, Present{"Max matches is required"},
             Min{1, "Max matches must be greater than or equal to 1"})
      .Field("clickBehavior", c.ClickBehavior,
             OneOf({kClickFirstMatch, kClickAllMatches, kClickRandomMatch},
                   "Click behavior must be one of firstMatch, allMatches, or randomMatch"))
      .Field("clickSettings", c.ClickSettings,
             OneOf({kClickCenter, kClickTopLeft, kClickTopRight, kClickBottomLeft, kClickBottomRight},
                   "Click settings must be one of center, topLeft, topRight, bottomLeft, or bottomRight"))
      .Field("clickDelay", c.ClickDelay, Present{"Click delay is required"},
             Min{0, "Click delay must be greater than or equal to 0"})
      .Field("clickType", c.ClickType,
             OneOf({kClickSingle, kClickDouble, kClickRight}, "Click type must be one of single, double, or right"))
      .Field("screenshot", c.Screenshot, Nested{})
      .Errors();
}

base::Status FindObjectBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("templateImage", fields::OptionalNested(kRecord, "templateImage", &TemplateImage))
      .Float("confidenceThreshold", &ConfidenceThreshold)
      .Custom("timeout", fields::OptionalInt(kRecord, "timeout", &Timeout))
      .Bool("continuousMode", &ContinuousMode)
      .Custom("captureInterval", fields::OptionalInt(kRecord, "captureInterval", &CaptureInterval))
      .Custom("maxMatches", fields::OptionalInt(kRecord, "maxMatches", &MaxMatches))
      .Bool("autoClick", &AutoClick)
      .Text("clickBehavior", &ClickBehavior)
      .Text("clickSettings", &ClickSettings)
      .Custom("clickDelay", fields::OptionalInt(kRecord, "clickDelay", &ClickDelay))
      .Text("clickType", &ClickType)
      .Custom("screenshot", fields::Nested(kRecord, "screenshot", &Screenshot))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig FindObjectBlockConfig::ToBlockConfig() const {
  FindObjectBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"templateImage", c.TemplateImage ? types::Value(c.TemplateImage->ToMap()) : types::Value()},
      {"confidenceThreshold", types::Value(c.ConfidenceThreshold)},
      {"timeout", OrNull(c.Timeout)},
      {"continuousMode", types::Value(c.ContinuousMode)},
      {"captureInterval", OrNull(c.CaptureInterval)},
      {"maxMatches", OrNull(c.MaxMatches)},
      {"autoClick", types::Value(c.AutoClick)},
      {"clickBehavior", types::Value(c.ClickBehavior)},
      {"clickSettings", types::Value(c.ClickSettings)},
      {"clickDelay", OrNull(c.ClickDelay)},
      {"clickType", types::Value(c.ClickType)},
      {"screenshot", types::Value(c.Screenshot.ToMap())},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig FindObjectBlockConfig::ToExecutionConfig() const {
  // The command waits by its own rules: no property carries the timeout.
  types::ValueList properties{
      StaticProperty("confidenceThreshold", kPropertyNumber, ConfidenceThreshold),
      SourcedProperty("imageSource", kPropertyImage, Screenshot.ReferenceBlockID, std::string("image"), types::Value()),
      StaticProperty("continuousMode", kPropertyBoolean, ContinuousMode),
      StaticProperty("captureInterval", kPropertyNumber, OrNull(CaptureInterval)),
      StaticProperty("maxMatches", kPropertyNumber, OrNull(MaxMatches)),
      StaticProperty("autoClick", kPropertyBoolean, AutoClick),
      StaticProperty("clickBehavior", kPropertyString, ClickBehavior),
      StaticProperty("clickSettings", kPropertyString, ClickSettings),
      StaticProperty("clickDelay", kPropertyNumber, OrNull(ClickDelay)),
      StaticProperty("clickType", kPropertyString, ClickType),
  };
  if (TemplateImage) properties.emplace_back(StaticProperty("templatePath", kPropertyImage, OrNull(TemplateImage->ID)));
  return MakeExecutionConfig(Label, kBlockFindObject, std::move(properties), true);
}

std::optional<FindObjectBlockConfig> NewFindObjectBlockConfigFromMap(const types::ValueMap& settings) {
  std::optional<MapDecodeError> failure;
  auto config = MakeFromMap(FindObjectBlockConfig::Defaults(), settings, &failure);
  if (failure) {
    std::string_view head = failure->Step == MapDecodeStep::kEncode ? "error marshalling find object block config"
                                                                    : "error unmarshalling find object block config";
    std::string line = fmt::format("{} {} {}\n", head, failure->Error, types::FormatValue(types::Value(settings)));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return config;
}

}  // namespace blocks

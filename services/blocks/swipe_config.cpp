#include "services/blocks/swipe_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {

constexpr std::string_view kRecord = "SwipeBlockConfig";

types::Value SelectionOrNull(const std::optional<ValueSelection>& s) {
  return s ? types::Value(s->ToMap()) : types::Value();
}

}  // namespace

SwipeBlockConfig SwipeBlockConfig::Defaults() {
  SwipeBlockConfig c;
  c.StartX = ValueSelection::Static(0);
  c.StartY = ValueSelection::Static(0);
  c.EndX = ValueSelection::Static(0);
  c.EndY = ValueSelection::Static(0);
  c.Duration = 1000;
  return c;
}

std::optional<FieldErrors> SwipeBlockConfig::Validate() {
  // The selections are the record's own: their defaulted options are kept.
  for (auto* s : {&StartX, &StartY, &EndX, &EndY}) {
    if (*s) (*s)->DefaultSourceOption();
  }
  using namespace rules;
  return Validation(*this)
      .Field("label", Label, Required{kLabelRequired}, Length{1, 100, kLabelLength100})
      .Field("startX", StartX, Nested{})
      .Field("startY", StartY, Nested{})
      .Field("endX", EndX, Nested{})
      .Field("endY", EndY, Nested{})
      .Field("duration", Duration, Present{"Duration is required"}, Min{100, "Duration must be greater than 100"})
      .Errors();
}

base::Status SwipeBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("startX", fields::OptionalNested(kRecord, "startX", &StartX))
      .Custom("startY", fields::OptionalNested(kRecord, "startY", &StartY))
      .Custom("endX", fields::OptionalNested(kRecord, "endX", &EndX))
      .Custom("endY", fields::OptionalNested(kRecord, "endY", &EndY))
      .Custom("duration", fields::OptionalInt(kRecord, "duration", &Duration))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig SwipeBlockConfig::ToBlockConfig() const {
  SwipeBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},      {"startX", SelectionOrNull(c.StartX)},
      {"startY", SelectionOrNull(c.StartY)}, {"endX", SelectionOrNull(c.EndX)},
      {"endY", SelectionOrNull(c.EndY)},     {"duration", OrNull(c.Duration)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig SwipeBlockConfig::ToExecutionConfig() const {
  types::ValueList properties;
  if (StartX) properties.emplace_back(StartX->ToExecutionConfigProperty("startX"));
  if (StartY) properties.emplace_back(StartY->ToExecutionConfigProperty("startY"));
  if (EndX) properties.emplace_back(EndX->ToExecutionConfigProperty("endX"));
  if (EndY) properties.emplace_back(EndY->ToExecutionConfigProperty("endY"));
  if (Duration) properties.emplace_back(StaticProperty("duration", kPropertyNumber, *Duration));
  return MakeExecutionConfig(Label, kBlockSwipe, std::move(properties), true);
}

std::optional<SwipeBlockConfig> NewSwipeBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(SwipeBlockConfig::Defaults(), settings);
}

}  // namespace blocks

#include "services/blocks/input_text_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {

constexpr std::string_view kRecord = "InputTextBlockConfig";

types::Value SelectionOrNull(const std::optional<ValueSelection>& s) {
  return s ? types::Value(s->ToMap()) : types::Value();
}

}  // namespace

InputTextBlockConfig InputTextBlockConfig::Defaults() {
  InputTextBlockConfig c;
  c.Text = "Test";
  c.Delay = 1000;
  c.X = ValueSelection::StaticWithoutValue();
  c.Y = ValueSelection::StaticWithoutValue();
  return c;
}

std::optional<FieldErrors> InputTextBlockConfig::Validate() {
  // The selections are the record's own: their defaulted options are kept,
  // whether or not the position is enabled.
  if (X) X->DefaultSourceOption();
  if (Y) Y->DefaultSourceOption();
  using namespace rules;
  auto enabled = [](const InputTextBlockConfig& c) { return c.EnablePosition; };
  return Validation(*this)
      .Field("label", Label, Required{kLabelRequired}, Length{1, 100, kLabelLength100})
      .Field("text", Text, Required{"Text is required"}, Length{1, 2000, "Text must be between 1 and 2000 characters"})
      .Field("delay", Delay, Present{"Delay is required"}, Min{0, "Delay must be greater than or equal to 0"})
      .Field("x", X, When(enabled, Present{"X position data is required when position is enabled"}, Nested{}))
      .Field("y", Y, When(enabled, Present{"Y position data is required when position is enabled"}, Nested{}))
      .Errors();
}

base::Status InputTextBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Text("text", &Text)
      .Custom("delay", fields::OptionalInt(kRecord, "delay", &Delay))
      .Bool("enablePosition", &EnablePosition)
      .Custom("x", fields::OptionalNested(kRecord, "x", &X))
      .Custom("y", fields::OptionalNested(kRecord, "y", &Y))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig InputTextBlockConfig::ToBlockConfig() const {
  InputTextBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},     {"text", types::Value(c.Text)},
      {"delay", OrNull(c.Delay)},           {"enablePosition", types::Value(c.EnablePosition)},
      {"x", SelectionOrNull(c.X)},          {"y", SelectionOrNull(c.Y)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig InputTextBlockConfig::ToExecutionConfig() const {
  types::ValueList properties;
  // The coordinates go out whatever enablePosition says; the command reads it.
  if (X) properties.emplace_back(X->ToExecutionConfigProperty("x"));
  if (Y) properties.emplace_back(Y->ToExecutionConfigProperty("y"));
  if (!Text.empty()) properties.emplace_back(StaticProperty("text", kPropertyString, Text));
  properties.emplace_back(StaticProperty("enablePosition", kPropertyBoolean, EnablePosition));
  if (Delay) properties.emplace_back(StaticProperty("delay", kPropertyNumber, *Delay));
  return MakeExecutionConfig(Label, kBlockInputText, std::move(properties), true);
}

std::optional<InputTextBlockConfig> NewInputTextBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(InputTextBlockConfig::Defaults(), settings);
}

}  // namespace blocks

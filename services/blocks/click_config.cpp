#include "services/blocks/click_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "ClickBlockConfig";
}  // namespace

ClickBlockConfig ClickBlockConfig::Defaults() {
  ClickBlockConfig c;
  c.Delay = 1000;
  c.X = ValueSelection::Static(0);
  c.Y = ValueSelection::Static(0);
  return c;
}

std::optional<FieldErrors> ClickBlockConfig::Validate() {
  // The selections are the record's own: their defaulted options are kept.
  if (X) X->DefaultSourceOption();
  if (Y) Y->DefaultSourceOption();
  using namespace rules;
  return Validation(*this)
      .Field("label", Label, Required{kLabelRequired}, Length{1, 100, kLabelLength100})
      .Field("delay", Delay, Present{"Delay is required"}, Min{0, "Delay must be greater than 0"})
      .Field("x", X, Nested{})
      .Field("y", Y, Nested{})
      .Errors();
}

base::Status ClickBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("delay", fields::OptionalInt(kRecord, "delay", &Delay))
      .Custom("x", fields::OptionalNested(kRecord, "x", &X))
      .Custom("y", fields::OptionalNested(kRecord, "y", &Y))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig ClickBlockConfig::ToBlockConfig() const {
  ClickBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  auto selection = [](const std::optional<ValueSelection>& s) { return s ? types::Value(s->ToMap()) : types::Value(); };
  return BlockConfig{
      {"label", types::Value(c.Label)},     {"delay", OrNull(c.Delay)}, {"x", selection(c.X)}, {"y", selection(c.Y)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig ClickBlockConfig::ToExecutionConfig() const {
  types::ValueList properties;
  if (X) properties.emplace_back(X->ToExecutionConfigProperty("x"));
  if (Y) properties.emplace_back(Y->ToExecutionConfigProperty("y"));
  if (Delay) properties.emplace_back(StaticProperty("delay", kPropertyNumber, *Delay));
  return MakeExecutionConfig(Label, kBlockClick, std::move(properties), true);
}

std::optional<ClickBlockConfig> NewClickBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(ClickBlockConfig::Defaults(), settings);
}

}  // namespace blocks

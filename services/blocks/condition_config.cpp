#include "services/blocks/condition_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "ConditionBlockConfig";
}  // namespace

ConditionBlockConfig ConditionBlockConfig::Defaults() {
  ConditionBlockConfig c;
  c.LeftOperand = ValueSelection::Reference();
  c.RightOperand = ValueSelection::Static(0);
  c.Operator = "==";
  return c;
}

std::optional<FieldErrors> ConditionBlockConfig::Validate() {
  ConditionBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  c.LeftOperand.BlockConfigSourceOption = kSourceReference;
  c.RightOperand.DefaultSourceOption();
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("leftOperand", c.LeftOperand, Nested{})
      .Field("rightOperand", c.RightOperand, Nested{})
      .Field("operator", c.Operator, OneOf(kOperators, "Invalid operator"))
      .Errors();
}

base::Status ConditionBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("leftOperand", fields::Nested(kRecord, "leftOperand", &LeftOperand))
      .Custom("rightOperand", fields::Nested(kRecord, "rightOperand", &RightOperand))
      .Text("operator", &Operator)
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig ConditionBlockConfig::ToBlockConfig() const {
  ConditionBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"leftOperand", types::Value(c.LeftOperand.ToMap())},
      {"rightOperand", types::Value(c.RightOperand.ToMap())},
      {"operator", types::Value(c.Operator)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig ConditionBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{
      LeftOperand.ToExecutionConfigProperty("leftOperand"),
      RightOperand.ToExecutionConfigProperty("rightOperand"),
      StaticProperty("operator", kPropertyString, Operator),
  };
  return MakeExecutionConfig(Label, kBlockCondition, std::move(properties), false);
}

std::optional<ConditionBlockConfig> NewConditionBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(ConditionBlockConfig::Defaults(), settings);
}

}  // namespace blocks

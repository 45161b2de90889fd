#include "services/blocks/create_variable_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "CreateVariableBlockConfig";
}  // namespace

CreateVariableBlockConfig CreateVariableBlockConfig::Defaults() {
  CreateVariableBlockConfig c;
  c.Value = ValueSelection::Static(0);
  return c;
}

std::optional<FieldErrors> CreateVariableBlockConfig::Validate() {
  CreateVariableBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  c.Value.DefaultSourceOption();
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("value", c.Value, Nested{})
      .Errors();
}

base::Status CreateVariableBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("id", &ID)
      .Text("label", &Label)
      .Custom("value", fields::Nested(kRecord, "value", &Value))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig CreateVariableBlockConfig::ToBlockConfig() const {
  CreateVariableBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"id", types::Value(c.ID)},
      {"label", types::Value(c.Label)},
      {"value", types::Value(c.Value.ToMap())},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig CreateVariableBlockConfig::ToExecutionConfig() const {
  // The initial value is always given directly, whatever the selection says.
  types::ValueList properties{
      StaticProperty("variableName", kPropertyString, ID),
      StaticProperty("variableType", kPropertyString, "number"),
      StaticProperty("initialValue", kPropertyNumber, OrNull(Value.Value)),
  };
  return MakeExecutionConfig(Label, kBlockCreateVariable, std::move(properties), true);
}

std::optional<CreateVariableBlockConfig> NewCreateVariableBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(CreateVariableBlockConfig::Defaults(), settings);
}

}  // namespace blocks

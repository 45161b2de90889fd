#include "services/blocks/variable_operation_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {

constexpr std::string_view kRecord = "VariableOperationBlockConfig";

std::optional<std::string> CheckDivisor(const VariableOperationBlockConfig& c) {
  // Only a divisor given directly is known here; one taken from another
  // block is checked when the macro runs.
  if (c.Operation == kOperationDivide && c.Value.BlockConfigSourceOption == kSourceStatic && c.Value.Value &&
      *c.Value.Value == 0) {
    return "cannot divide by zero";
  }
  return std::nullopt;
}

}  // namespace

VariableOperationBlockConfig VariableOperationBlockConfig::Defaults() {
  VariableOperationBlockConfig c;
  c.Value = ValueSelection::Static(0);
  c.Operation = kOperationAdd;
  c.Variable = ValueSelection::Reference();
  return c;
}

std::optional<FieldErrors> VariableOperationBlockConfig::Validate() {
  VariableOperationBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  c.Value.DefaultSourceOption();
  c.Variable.BlockConfigSourceOption = kSourceReference;
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("value", c.Value, Nested{})
      .Field("operation", c.Operation, Required{"Operation is required"},
             OneOf({kOperationAdd, kOperationSubtract, kOperationMultiply, kOperationDivide, kOperationSet},
                   "Operation must be one of add, subtract, multiply, divide, or set"),
             Custom<VariableOperationBlockConfig>{CheckDivisor})
      .Field("variable", c.Variable, Nested{})
      .Errors();
}

base::Status VariableOperationBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("value", fields::Nested(kRecord, "value", &Value))
      .Text("operation", &Operation)
      .Custom("variable", fields::Nested(kRecord, "variable", &Variable))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig VariableOperationBlockConfig::ToBlockConfig() const {
  VariableOperationBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},         {"value", types::Value(c.Value.ToMap())},
      {"operation", types::Value(c.Operation)}, {"variable", types::Value(c.Variable.ToMap())},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig VariableOperationBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{
      Value.ToExecutionConfigProperty("value"),
      Variable.ToProperty("variable", kPropertyString),
      StaticProperty("operation", kPropertyString, Operation),
  };
  return MakeExecutionConfig(Label, kBlockVariableOperation, std::move(properties), true);
}

std::optional<VariableOperationBlockConfig> NewVariableOperationBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(VariableOperationBlockConfig::Defaults(), settings);
}

}  // namespace blocks

#include "services/blocks/log_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "LogBlockConfig";
}  // namespace

LogBlockConfig LogBlockConfig::Defaults() {
  LogBlockConfig c;
  c.Message = "Debug message";
  return c;
}

std::optional<FieldErrors> LogBlockConfig::Validate() {
  LogBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  c.Message = TrimSpace(Message);
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("message", c.Message, Required{"Message is required"},
             Length{1, 255, "Message must be between 1 and 255 characters"})
      .Errors();
}

base::Status LogBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Text("message", &Message)
      .Custom("variable", fields::OptionalNested(kRecord, "variable", &Variable))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig LogBlockConfig::ToBlockConfig() const {
  LogBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"message", types::Value(c.Message)},
      {"variable", c.Variable ? types::Value(c.Variable->ToMap()) : types::Value()},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig LogBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{StaticProperty("message", kPropertyString, Message)};
  if (Variable && Variable->ReferenceBlockID && !Variable->ReferenceBlockID->empty()) {
    properties.emplace_back(SourcedProperty("variable", kPropertyString, Variable->ReferenceBlockID,
                                            Variable->PropertyPath, OrNull(Variable->Value)));
  }
  return MakeExecutionConfig(Label, kBlockLog, std::move(properties), true);
}

std::optional<LogBlockConfig> NewLogBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(LogBlockConfig::Defaults(), settings);
}

}  // namespace blocks

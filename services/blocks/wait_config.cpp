#include "services/blocks/wait_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "WaitBlockConfig";
}  // namespace

WaitBlockConfig WaitBlockConfig::Defaults() {
  WaitBlockConfig c;
  c.Duration = 1000;
  return c;
}

std::optional<FieldErrors> WaitBlockConfig::Validate() {
  WaitBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("duration", c.Duration, Present{"Duration is required"}, Min{100, "Duration must be greater than 100"})
      .Errors();
}

base::Status WaitBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("duration", fields::OptionalInt(kRecord, "duration", &Duration))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig WaitBlockConfig::ToBlockConfig() const {
  WaitBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"duration", OrNull(c.Duration)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig WaitBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{StaticProperty("duration", kPropertyNumber, OrNull(Duration))};
  return MakeExecutionConfig(Label, kBlockWait, std::move(properties), true);
}

std::optional<WaitBlockConfig> NewWaitBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(WaitBlockConfig::Defaults(), settings);
}

}  // namespace blocks

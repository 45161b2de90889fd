#include "services/blocks/loop_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "LoopBlockConfig";
}  // namespace

LoopBlockConfig LoopBlockConfig::Defaults() {
  LoopBlockConfig c;
  c.IterationType = kIterationInfinite;
  return c;
}

std::optional<FieldErrors> LoopBlockConfig::Validate() {
  LoopBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  using namespace rules;
  auto counted = [](const LoopBlockConfig& r) { return r.IterationType == kIterationCounter; };
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("iterationType", c.IterationType, OneOf({kIterationInfinite, kIterationCounter}, "Invalid loop type"))
      .Field("counter", c.Counter,
             When(counted, Present{"Counter value is required"}, Min{2, "Counter value must be at least 2"}))
      .Errors();
}

base::Status LoopBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Text("iterationType", &IterationType)
      .Custom("counter", fields::OptionalInt(kRecord, "counter", &Counter))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig LoopBlockConfig::ToBlockConfig() const {
  LoopBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"iterationType", types::Value(c.IterationType)},
      {"counter", OrNull(c.Counter)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig LoopBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{
      StaticProperty("iterationType", kPropertyString, IterationType),
      StaticProperty("counter", kPropertyNumber, OrNull(Counter)),
  };
  return MakeExecutionConfig(Label, kBlockLoop, std::move(properties), true);
}

std::optional<LoopBlockConfig> NewLoopBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(LoopBlockConfig::Defaults(), settings);
}

}  // namespace blocks

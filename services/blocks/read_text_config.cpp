#include "services/blocks/read_text_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "ReadTextBlockConfig";
}  // namespace

ReadTextBlockConfig ReadTextBlockConfig::Defaults() {
  ReadTextBlockConfig c;
  c.Screenshot = ScreenShot::SelfCapture();
  c.TopLeftX = ValueSelection::Static(0);
  c.TopLeftY = ValueSelection::Static(0);
  c.BottomRightX = ValueSelection::Static(0);
  c.BottomRightY = ValueSelection::Static(0);
  c.TextFilter = TextFilter::None();
  return c;
}

std::optional<FieldErrors> ReadTextBlockConfig::Validate() {
  ReadTextBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  for (auto* s : {&c.TopLeftX, &c.TopLeftY, &c.BottomRightX, &c.BottomRightY}) s->DefaultSourceOption();
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("topLeftX", c.TopLeftX, Nested{})
      .Field("topLeftY", c.TopLeftY, Nested{})
      .Field("bottomRightX", c.BottomRightX, Nested{})
      .Field("bottomRightY", c.BottomRightY, Nested{})
      .Field("textFilter", c.TextFilter, Nested{})
      .Field("screenshot", c.Screenshot, Nested{})
      .Errors();
}

base::Status ReadTextBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Custom("screenshot", fields::Nested(kRecord, "screenshot", &Screenshot))
      .Custom("topLeftX", fields::Nested(kRecord, "topLeftX", &TopLeftX))
      .Custom("topLeftY", fields::Nested(kRecord, "topLeftY", &TopLeftY))
      .Custom("bottomRightX", fields::Nested(kRecord, "bottomRightX", &BottomRightX))
      .Custom("bottomRightY", fields::Nested(kRecord, "bottomRightY", &BottomRightY))
      .Custom("textFilter", fields::Nested(kRecord, "textFilter", &TextFilter))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig ReadTextBlockConfig::ToBlockConfig() const {
  ReadTextBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"screenshot", types::Value(c.Screenshot.ToMap())},
      {"topLeftX", types::Value(c.TopLeftX.ToMap())},
      {"topLeftY", types::Value(c.TopLeftY.ToMap())},
      {"bottomRightX", types::Value(c.BottomRightX.ToMap())},
      {"bottomRightY", types::Value(c.BottomRightY.ToMap())},
      {"textFilter", types::Value(c.TextFilter.ToMap())},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig ReadTextBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{
      SourcedProperty("inputSource", kPropertyString, Screenshot.ReferenceBlockID, std::string("image"),
                      types::Value()),
      TopLeftX.ToExecutionConfigProperty("scanArea_x1"),
      TopLeftY.ToExecutionConfigProperty("scanArea_y1"),
      BottomRightX.ToExecutionConfigProperty("scanArea_x2"),
      BottomRightY.ToExecutionConfigProperty("scanArea_y2"),
      StaticProperty("textFilter", kPropertyString, TextFilter.FilterType),
      StaticProperty("filterPattern", kPropertyString, OrNull(TextFilter.Pattern)),
      StaticProperty("minValue", kPropertyNumber, OrNull(TextFilter.MinValue)),
      StaticProperty("maxValue", kPropertyNumber, OrNull(TextFilter.MaxValue)),
  };
  return MakeExecutionConfig(Label, kBlockReadText, std::move(properties), true);
}

std::optional<ReadTextBlockConfig> NewReadTextBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(ReadTextBlockConfig::Defaults(), settings);
}

}  // namespace blocks

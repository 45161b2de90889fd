#include "services/blocks/open_app_config.h"

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/text.h"

namespace blocks {

namespace {
constexpr std::string_view kRecord = "OpenAppBlockConfig";
}  // namespace

OpenAppBlockConfig OpenAppBlockConfig::Defaults() {
  OpenAppBlockConfig c;
  c.Timeout = 1000;
  return c;
}

std::optional<FieldErrors> OpenAppBlockConfig::Validate() {
  OpenAppBlockConfig c = *this;
  c.Label = TrimSpace(Label);
  c.AppName = TrimSpace(AppName);
  using namespace rules;
  return Validation(c)
      .Field("label", c.Label, Required{kLabelRequired}, Length{1, 255, kLabelLength255})
      .Field("appName", c.AppName, Required{"App name is required"},
             Length{1, 255, "App name must be between 1 and 255 characters"})
      .Field("timeout", c.Timeout, Min{0, "Timeout must be greater than 0"})
      .Errors();
}

base::Status OpenAppBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Text("appName", &AppName)
      .Int("timeout", &Timeout)
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig OpenAppBlockConfig::ToBlockConfig() const {
  OpenAppBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"appName", types::Value(c.AppName)},
      {"timeout", types::Value(c.Timeout)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig OpenAppBlockConfig::ToExecutionConfig() const {
  types::ValueList properties{
      StaticProperty("appName", kPropertyString, AppName),
      StaticProperty("timeout", kPropertyNumber, Timeout),
  };
  return MakeExecutionConfig(Label, kBlockOpenApp, std::move(properties), true);
}

std::optional<OpenAppBlockConfig> NewOpenAppBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(OpenAppBlockConfig::Defaults(), settings);
}

}  // namespace blocks

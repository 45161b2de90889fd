#include "services/blocks/key_press_config.h"

#include <algorithm>

#include "services/blocks/block_type.h"
#include "services/blocks/execution_property.h"
#include "services/blocks/key_codes.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {

constexpr std::string_view kRecord = "KeyPressBlockConfig";

const std::vector<std::string_view>& KeyNames() {
  static const auto* names = [] {
    auto* list = new std::vector<std::string_view>();
    for (const auto& key : kKeyCodes) list->push_back(key.Name);
    return list;
  }();
  return *names;
}

}  // namespace

bool IsValidKeyPressModifier(std::string_view modifier) {
  return std::find(kKeyPressModifiers.begin(), kKeyPressModifiers.end(), modifier) != kKeyPressModifiers.end();
}

KeyPressBlockConfig KeyPressBlockConfig::Defaults() {
  KeyPressBlockConfig c;
  c.Key = "KEYCODE_A";
  c.Duration = 1000;
  return c;
}

std::optional<FieldErrors> KeyPressBlockConfig::Validate() {
  using namespace rules;
  return Validation(*this)
      .Field("label", Label, Required{kLabelRequired}, Length{1, 100, kLabelLength100})
      .Field("key", Key, Required{"Key is required"}, OneOf(KeyNames(), "Please select a valid key code"))
      .Field("modifiers", Modifiers, Each(OneOf(kKeyPressModifiers, "invalid modifier")))
      .Field("duration", Duration, Present{"Duration is required"},
             Min{0, "Duration must be greater than or equal to 0"},
             Max{10000, "Duration must be less than or equal to 10 seconds"})
      .Errors();
}

base::Status KeyPressBlockConfig::ReadJson(const base::json::Node& object) {
  return base::json::RecordReader(std::string(kRecord))
      .Text("label", &Label)
      .Text("key", &Key)
      .Custom("modifiers", fields::TextList(kRecord, "modifiers", &Modifiers))
      .Custom("duration", fields::OptionalInt(kRecord, "duration", &Duration))
      .Bool("isValid", &IsValid)
      .Read(object);
}

BlockConfig KeyPressBlockConfig::ToBlockConfig() const {
  KeyPressBlockConfig c = *this;
  c.IsValid = !c.Validate().has_value();
  types::ValueList modifiers(c.Modifiers.begin(), c.Modifiers.end());
  return BlockConfig{
      {"label", types::Value(c.Label)},
      {"key", types::Value(c.Key)},
      {"modifiers", types::Value(std::move(modifiers))},
      {"duration", OrNull(c.Duration)},
      {"isValid", types::Value(c.IsValid)},
  };
}

ExecutionConfig KeyPressBlockConfig::ToExecutionConfig() const {
  types::ValueList properties;
  if (Duration) properties.emplace_back(StaticProperty("duration", kPropertyNumber, *Duration));
  if (auto code = LookupKeyCode(Key)) properties.emplace_back(StaticProperty("key", kPropertyNumber, *code));
  if (!Modifiers.empty()) {
    types::ValueList modifiers(Modifiers.begin(), Modifiers.end());
    properties.emplace_back(StaticProperty("modifiers", kPropertyStringArray, std::move(modifiers)));
  }
  return MakeExecutionConfig(Label, kBlockKeyPress, std::move(properties), true);
}

std::optional<KeyPressBlockConfig> NewKeyPressBlockConfigFromMap(const types::ValueMap& settings) {
  return MakeFromMap(KeyPressBlockConfig::Defaults(), settings);
}

}  // namespace blocks

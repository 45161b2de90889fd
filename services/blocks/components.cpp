#include "services/blocks/components.h"

#include <string>

#include "services/blocks/execution_property.h"
#include "services/blocks/record_fields.h"
#include "services/blocks/settings.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {

using base::json::Node;
using base::json::RecordReader;

bool IsStatic(const ValueSelection& s) { return s.BlockConfigSourceOption == kSourceStatic; }
bool IsReference(const ValueSelection& s) { return s.BlockConfigSourceOption == kSourceReference; }

}  // namespace

ValueSelection ValueSelection::Static(double value) {
  ValueSelection s;
  s.BlockConfigSourceOption = kSourceStatic;
  s.Value = value;
  return s;
}

ValueSelection ValueSelection::StaticWithoutValue() {
  ValueSelection s;
  s.BlockConfigSourceOption = kSourceStatic;
  return s;
}

ValueSelection ValueSelection::Reference() {
  ValueSelection s;
  s.BlockConfigSourceOption = kSourceReference;
  return s;
}

void ValueSelection::DefaultSourceOption() {
  if (!BlockConfigSourceOption.empty()) return;
  if (Value) {
    BlockConfigSourceOption = kSourceStatic;
    return;
  }
  if (ReferenceBlockID) BlockConfigSourceOption = kSourceReference;
}

std::optional<FieldErrors> ValueSelection::Validate() const {
  using namespace rules;
  return Validation(*this)
      .Field("blockConfigSourceOption", BlockConfigSourceOption, Required{"Block config source option is required"},
             OneOf({kSourceStatic, kSourceReference}, "Block config source option must be either static or reference"))
      .Field("value", Value, When(IsStatic, Present{"Value is required"}))
      .Field("referenceBlockId", ReferenceBlockID, When(IsReference, Required{"Reference block ID is required"}))
      .Field("propertyPath", PropertyPath, When(IsReference, Required{"Property path is required"}))
      .Errors();
}

types::ValueMap ValueSelection::ToMap() const {
  return types::ValueMap{
      {"blockConfigSourceOption", types::Value(BlockConfigSourceOption)},
      {"referenceBlockId", OrNull(ReferenceBlockID)},
      {"propertyPath", OrNull(PropertyPath)},
      {"value", OrNull(this->Value)},
  };
}

types::ValueMap ValueSelection::ToExecutionConfigProperty(std::string_view name) const {
  return ToProperty(name, kPropertyNumber);
}

types::ValueMap ValueSelection::ToProperty(std::string_view name, std::string_view type) const {
  return SourcedProperty(name, type, ReferenceBlockID, PropertyPath, OrNull(this->Value));
}

types::ValueMap OptionalValueSelection::ToMap() const {
  return types::ValueMap{
      {"blockConfigSourceOption", OrNull(BlockConfigSourceOption)},
      {"referenceBlockId", OrNull(ReferenceBlockID)},
      {"propertyPath", OrNull(PropertyPath)},
      {"value", OrNull(this->Value)},
  };
}

std::optional<FieldErrors> Image::Validate() const {
  using namespace rules;
  return Validation(*this).Field("id", ID, Present{"Image is required"}, Min{1, "Image is required"}).Errors();
}

types::ValueMap Image::ToMap() const {
  return types::ValueMap{{"id", OrNull(ID)}, {"name", OrNull(Name)}, {"url", OrNull(URL)}};
}

ScreenShot ScreenShot::SelfCapture() { return ScreenShot{std::string(kScreenshotSelfCapture), std::nullopt}; }

std::optional<FieldErrors> ScreenShot::Validate() const {
  using namespace rules;
  auto from_previous_block = [](const ScreenShot& s) { return s.Source == kScreenshotPreviousBlock; };
  return Validation(*this)
      .Field("referenceBlockId", ReferenceBlockID,
             When(from_previous_block, Present{"ScreenShot block ID is required"}))
      .Errors();
}

types::ValueMap ScreenShot::ToMap() const {
  return types::ValueMap{{"source", types::Value(Source)}, {"referenceBlockId", OrNull(ReferenceBlockID)}};
}

TextFilter TextFilter::None() {
  TextFilter f;
  f.FilterType = kFilterNone;
  return f;
}

std::optional<FieldErrors> TextFilter::Validate() const {
  using namespace rules;
  auto numeric = [](const TextFilter& f) {
    return f.FilterType == kFilterIntegerOnly || f.FilterType == kFilterFloatOnly;
  };
  auto by_pattern = [](const TextFilter& f) { return f.FilterType == kFilterPattern; };
  return Validation(*this)
      .Field("filterType", FilterType, Required{"Filter type is required"})
      .Field("minValue", MinValue, When(numeric, Present{"Min value is required"}))
      .Field("maxValue", MaxValue, When(numeric, Present{"Max value is required"}))
      .Field("pattern", Pattern, When(by_pattern, Required{"Pattern is required"}))
      .Errors();
}

types::ValueMap TextFilter::ToMap() const {
  return types::ValueMap{
      {"filterType", types::Value(FilterType)},
      {"minValue", OrNull(MinValue)},
      {"maxValue", OrNull(MaxValue)},
      {"pattern", OrNull(Pattern)},
  };
}

base::Status ReadJson(const Node& node, std::string_view what, ValueSelection* out) {
  return RecordReader(std::string(what))
      .Text("blockConfigSourceOption", &out->BlockConfigSourceOption)
      .Custom("referenceBlockId", fields::OptionalText(what, "referenceBlockId", &out->ReferenceBlockID))
      .Custom("propertyPath", fields::OptionalText(what, "propertyPath", &out->PropertyPath))
      .Custom("value", fields::OptionalFloat(what, "value", &out->Value))
      .Read(node);
}

base::Status ReadJson(const Node& node, std::string_view what, OptionalValueSelection* out) {
  return RecordReader(std::string(what))
      .Custom("blockConfigSourceOption",
              fields::OptionalText(what, "blockConfigSourceOption", &out->BlockConfigSourceOption))
      .Custom("referenceBlockId", fields::OptionalText(what, "referenceBlockId", &out->ReferenceBlockID))
      .Custom("propertyPath", fields::OptionalText(what, "propertyPath", &out->PropertyPath))
      .Custom("value", fields::OptionalFloat(what, "value", &out->Value))
      .Read(node);
}

base::Status ReadJson(const Node& node, std::string_view what, Image* out) {
  return RecordReader(std::string(what))
      .Custom("id", fields::OptionalInt(what, "id", &out->ID))
      .Custom("name", fields::OptionalText(what, "name", &out->Name))
      .Custom("url", fields::OptionalText(what, "url", &out->URL))
      .Read(node);
}

base::Status ReadJson(const Node& node, std::string_view what, ScreenShot* out) {
  return RecordReader(std::string(what))
      .Text("source", &out->Source)
      .Custom("referenceBlockId", fields::OptionalText(what, "referenceBlockId", &out->ReferenceBlockID))
      .Read(node);
}

base::Status ReadJson(const Node& node, std::string_view what, TextFilter* out) {
  return RecordReader(std::string(what))
      .Text("filterType", &out->FilterType)
      .Custom("minValue", fields::OptionalInt(what, "minValue", &out->MinValue))
      .Custom("maxValue", fields::OptionalInt(what, "maxValue", &out->MaxValue))
      .Custom("pattern", fields::OptionalText(what, "pattern", &out->Pattern))
      .Read(node);
}

}  // namespace blocks

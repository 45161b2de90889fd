#include "internal/commands/core/property_parser.h"

#include <algorithm>
#include <utility>

#include "pkg/types/kinds.h"
#include "pkg/types/value_format.h"

namespace core {
namespace {

// The entry of `key`, or null when the map lacks it.
const types::Value* Find(const types::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return nullptr;
  return &it->second;
}

// The text of `key`, or null when it is missing or holds another kind.
const std::string* FindText(const types::ValueMap& map, std::string_view key) {
  const types::Value* v = Find(map, key);
  if (v == nullptr) return nullptr;
  return v->AsString();
}

// How the message shows a source kind that is not one of the known texts.
std::string SourceTypeText(const types::ValueMap& source) {
  const types::Value* v = Find(source, kRawSourceType);
  if (v == nullptr) return types::FormatValue(types::Value());
  if (const std::string* text = v->AsString()) return *text;
  return types::FormatValue(*v);
}

bool Allows(const types::PropertyDefinition& definition, const types::PropertySourceType& kind) {
  const auto& allowed = definition.AllowedSources;
  return std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
}

bool IsTextOrAbsent(const types::Value& value) { return value.IsNull() || value.IsString(); }

}  // namespace

base::Result<types::Property> ParseProperty(const RawProperty& raw) {
  const std::string* name = FindText(raw, kRawName);
  if (name == nullptr) return base::Fail("name must be a string");
  const std::string* type = FindText(raw, kRawType);
  if (type == nullptr) return base::Fail("type must be a string");
  const types::Value* sourceValue = Find(raw, kRawSource);
  const types::ValueMap* source = sourceValue == nullptr ? nullptr : sourceValue->AsMap();
  if (source == nullptr) return base::Fail("source must be an object");

  types::Property property;
  property.Name = *name;
  property.Type = *type;

  const std::string* sourceType = FindText(*source, kRawSourceType);
  if (sourceType != nullptr && *sourceType == types::kSourceStatic) {
    // A present null is a value: the writer always puts the key.
    const types::Value* value = Find(*source, kRawSourceValue);
    if (value == nullptr) return base::Fail("value must be provided for static source");
    property.Source.Type = std::string(types::kSourceStatic);
    property.Source.Value = *value;
    return property;
  }

  if (sourceType == nullptr || (*sourceType != types::kSourceReference && *sourceType != types::kSourceArgument &&
                                *sourceType != types::kSourceVariable)) {
    return base::Fail(base::Errorf("unknown source type: {}", SourceTypeText(*source)));
  }
  // An argument is read from the store like a reference, from the block the
  // caller filled for it.
  property.Source.Type =
      std::string(*sourceType == types::kSourceVariable ? types::kSourceVariable : types::kSourceReference);
  const std::string* commandId = FindText(*source, kRawSourceCommandID);
  if (commandId == nullptr) return base::Fail("commandId must be a string");
  const std::string* propertyPath = FindText(*source, kRawSourcePropertyPath);
  if (propertyPath == nullptr) return base::Fail("propertyPath must be a string");
  property.Source.CommandID = *commandId;
  property.Source.PropertyPath = *propertyPath;
  return property;
}

PropertyParser::PropertyParser(const std::vector<types::PropertyDefinition>& definitions) {
  for (const types::PropertyDefinition& d : definitions) definitions_.insert_or_assign(d.Name, d);
}

base::Result<types::PropertyMap> PropertyParser::ParseAndValidate(const RawProperties& raw) const {
  if (!raw.has_value()) return base::Fail("raw properties cannot be nil");

  types::PropertyMap properties;
  for (const RawProperty& rawProperty : *raw) {
    auto property = ParseProperty(rawProperty);
    if (!property) return base::Fail(property.error());
    if (property->Source.Type == types::kSourceStatic) {
      // The property's own declared type decides, not the definition's.
      auto valid = validateStaticValue(property->Type, property->Source.Value);
      if (!valid) return base::Fail(base::Wrapf(valid.error(), "invalid value for {}: ", property->Name));
    }
    std::string name = property->Name;
    properties.insert_or_assign(std::move(name), std::move(*property));
  }

  for (const auto& [name, definition] : definitions_) {
    auto it = properties.find(name);
    if (it != properties.end()) {
      if (!Allows(definition, it->second.Source.Type)) {
        return base::Fail(base::Errorf("invalid source type for property {}: {}", name, it->second.Source.Type));
      }
      continue;
    }
    // A default does not excuse a required property.
    if (definition.Required) return base::Fail(base::Errorf("required property missing: {}", name));
    if (definition.DefaultValue.IsNull()) continue;
    types::Property property;
    property.Name = name;
    property.Type = definition.ValueType;
    property.Source.Type = std::string(types::kSourceStatic);
    property.Source.Value = definition.DefaultValue;
    properties.emplace(name, std::move(property));
  }
  return properties;
}

base::Status PropertyParser::validateStaticValue(const types::PropertyType& type, const types::Value& value) {
  // Numbers are converted when they are resolved, so any value passes here.
  if (type == types::kPropertyNumber || type == types::kPropertyImage) return base::Ok();
  if (type == types::kPropertyFloat) {
    if (value.IsFloat() || value.IsInt()) return base::Ok();
    return base::Fail("value must be a number");
  }
  if (type == types::kPropertyString || type == types::kPropertyOptionalString) {
    if (IsTextOrAbsent(value)) return base::Ok();
    return base::Fail("value must be a string");
  }
  if (type == types::kPropertyBoolean) {
    if (value.IsBool()) return base::Ok();
    return base::Fail("value must be a boolean");
  }
  if (type == types::kPropertyStringArray) {
    if (value.IsNull()) return base::Ok();
    const types::ValueList* list = value.AsList();
    if (list == nullptr) return base::Fail("value must be a string array");
    for (const types::Value& element : *list) {
      if (!element.IsString()) return base::Fail("all elements in the array must be strings");
    }
    return base::Ok();
  }
  return base::Fail(base::Errorf("unknown type: {}", type));
}

base::Result<types::PropertyMap> ParseKindProperties(const std::vector<types::PropertyDefinition>& definitions,
                                                     const RawProperties& raw, std::string_view prefix) {
  auto properties = PropertyParser(definitions).ParseAndValidate(raw);
  if (!properties) return base::Fail(base::Error::Wrap(std::string(prefix), properties.error()));
  return properties;
}

}  // namespace core

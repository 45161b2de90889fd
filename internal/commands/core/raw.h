// The raw formats every command constructor receives: what the command
// conversion writes from the macro document and the property parser reads.
//
// A raw property map holds exactly
//   "name"   text: the property name
//   "type"   text: the property's declared type
//   "source" map: "type" (the source kind text), "value" (the literal, may be
//            null), "commandId" and "propertyPath" (texts, may be empty)
// and a raw input value (one argument of a subroutine call) holds
//   "id", "name" (texts) and "properties" (a list of raw property maps).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/types/value.h"

namespace core {

inline constexpr std::string_view kRawName = "name";
inline constexpr std::string_view kRawType = "type";
inline constexpr std::string_view kRawSource = "source";
inline constexpr std::string_view kRawSourceType = "type";
inline constexpr std::string_view kRawSourceValue = "value";
inline constexpr std::string_view kRawSourceCommandID = "commandId";
inline constexpr std::string_view kRawSourcePropertyPath = "propertyPath";
inline constexpr std::string_view kRawInputID = "id";
inline constexpr std::string_view kRawInputName = "name";
inline constexpr std::string_view kRawInputProperties = "properties";

using RawProperty = types::ValueMap;
// Absent is not the same as empty: the parser refuses an absent list and
// accepts an empty one.
using RawProperties = std::optional<std::vector<RawProperty>>;

using RawInputValue = types::ValueMap;
using RawInputValues = std::vector<RawInputValue>;

// A raw property map with all four source keys, as the conversion writes it.
inline RawProperty MakeRawProperty(std::string name, std::string type, std::string sourceType, types::Value value = {},
                                   std::string commandId = {}, std::string propertyPath = {}) {
  types::ValueMap source{
      {std::string(kRawSourceType), types::Value(std::move(sourceType))},
      {std::string(kRawSourceValue), std::move(value)},
      {std::string(kRawSourceCommandID), types::Value(std::move(commandId))},
      {std::string(kRawSourcePropertyPath), types::Value(std::move(propertyPath))},
  };
  return RawProperty{
      {std::string(kRawName), types::Value(std::move(name))},
      {std::string(kRawType), types::Value(std::move(type))},
      {std::string(kRawSource), types::Value(std::move(source))},
  };
}

inline RawInputValue MakeRawInputValue(std::string id, std::string name, const std::vector<RawProperty>& properties) {
  types::ValueList list;
  list.reserve(properties.size());
  for (const RawProperty& p : properties) list.emplace_back(p);
  return RawInputValue{
      {std::string(kRawInputID), types::Value(std::move(id))},
      {std::string(kRawInputName), types::Value(std::move(name))},
      {std::string(kRawInputProperties), types::Value(std::move(list))},
  };
}

}  // namespace core

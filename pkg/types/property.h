// A command's parameters: how they are declared, where their values come
// from, and the resolved arguments of a subroutine call.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pkg/types/kinds.h"
#include "pkg/types/value.h"

namespace types {

struct PropertySource {
  PropertySourceType Type;
  // The literal of a "static" source; absent otherwise.
  types::Value Value;
  // "reference"/"argument": the store block to read (a command's or an
  // argument's identifier); "variable": the fallback variable name or block.
  std::string CommandID;
  // "reference"/"argument": the key inside that block; "variable": the
  // variable's name.
  std::string PropertyPath;

  // "{Type: static, Value: 5}", "{Type: reference, CommandID: c1, PropertyPath: count}":
  // Value is shown only when present, CommandID and PropertyPath only when not empty.
  std::string String() const;

  friend bool operator==(const PropertySource&, const PropertySource&) = default;
};

struct Property {
  // Empty for properties built by the parser.
  std::string ID;
  std::string Name;
  PropertyType Type;
  PropertySource Source;

  // "Property{Name: x, Type: number, Source: {Type: static}}"; the ID does not appear.
  std::string String() const;

  friend bool operator==(const Property&, const Property&) = default;
};

// A command's properties by name.
using PropertyMap = std::map<std::string, Property>;

// One rule of a command kind for one parameter.
struct PropertyDefinition {
  std::string Name;
  // The type given to a default value inserted by the parser.
  PropertyType ValueType;
  bool Required = false;
  // Inserted as a "static" source when the parameter is missing and not
  // required; absent (null) for none.
  types::Value DefaultValue;
  // An empty list accepts no source at all.
  std::vector<PropertySourceType> AllowedSources;

  friend bool operator==(const PropertyDefinition&, const PropertyDefinition&) = default;
};

struct ResolvedProperty {
  std::string ID;
  std::string Name;
  PropertyType Type;
  types::Value Value;

  friend bool operator==(const ResolvedProperty&, const ResolvedProperty&) = default;
};

struct ResolvedInputArgument {
  std::string ID;
  std::string Name;
  std::map<std::string, ResolvedProperty> Properties;

  friend bool operator==(const ResolvedInputArgument&, const ResolvedInputArgument&) = default;
};

// A subroutine call's resolved arguments, keyed by argument identifier (two
// arguments may share a name).
using InputArgumentMap = std::map<std::string, ResolvedInputArgument>;

// JSON forms, keys in field order: PropertySource {"type", "value" (left out
// when absent), "commandId", "propertyPath" (each left out when empty)};
// Property {"id", "name", "type", "source"}; ResolvedProperty {"id", "name",
// "type", "value" (always, null when absent)}; ResolvedInputArgument {"id",
// "name", "properties"}.
void to_json(nlohmann::json& j, const PropertySource& source);
void to_json(nlohmann::ordered_json& j, const PropertySource& source);
void to_json(nlohmann::json& j, const Property& property);
void to_json(nlohmann::ordered_json& j, const Property& property);
void to_json(nlohmann::json& j, const ResolvedProperty& property);
void to_json(nlohmann::ordered_json& j, const ResolvedProperty& property);
void to_json(nlohmann::json& j, const ResolvedInputArgument& argument);
void to_json(nlohmann::ordered_json& j, const ResolvedInputArgument& argument);

}  // namespace types

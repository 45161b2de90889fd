// Turns a command's raw property maps into parsed properties and checks them
// against the definitions of the command's kind.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/commands/core/raw.h"
#include "pkg/types/property.h"
#include "pkg/types/value.h"

namespace core {

// A kind's definitions by property name.
using PropertyDefinitions = std::map<std::string, types::PropertyDefinition>;

// Parses one raw property map. An "argument" source becomes a "reference";
// keys the map does not define are ignored; the result's ID is empty.
base::Result<types::Property> ParseProperty(const RawProperty& raw);

class PropertyParser {
 public:
  // Keyed by each definition's Name; a later definition of a name replaces
  // an earlier one.
  explicit PropertyParser(const std::vector<types::PropertyDefinition>& definitions);

  // Parses every raw map in order (a later property of a name replaces an
  // earlier one) and checks the result against the definitions, which are
  // visited by name so that the first failure is always the same one.
  // Missing optional properties with a default get it as a "static" source;
  // properties no definition names are kept unchecked.
  base::Result<types::PropertyMap> ParseAndValidate(const RawProperties& raw) const;

  // Whether a static value suits the property type text.
  static base::Status validateStaticValue(const types::PropertyType& type, const types::Value& value);

  const PropertyDefinitions& Definitions() const { return definitions_; }

 private:
  PropertyDefinitions definitions_;
};

// ParseAndValidate with the kind's definitions, its failure behind the kind's
// own prefix: ParseKindProperties(defs, raw, "invalid click command properties: ").
base::Result<types::PropertyMap> ParseKindProperties(const std::vector<types::PropertyDefinition>& definitions,
                                                     const RawProperties& raw, std::string_view prefix);

}  // namespace core

// Raw property maps for command tests, as the command conversion writes
// them from a macro document.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/commands/core/raw.h"
#include "pkg/types/kinds.h"
#include "pkg/types/value.h"

namespace atomic::testing {

// A "static" source holding `value`.
inline core::RawProperty Static(std::string name, std::string type, types::Value value) {
  return core::MakeRawProperty(std::move(name), std::move(type), std::string(types::kSourceStatic), std::move(value));
}

// A "static" number, as the document gives every number: a float.
inline core::RawProperty Number(std::string name, double value) {
  return Static(std::move(name), std::string(types::kPropertyNumber), value);
}

inline core::RawProperty Text(std::string name, std::string value) {
  return Static(std::move(name), std::string(types::kPropertyString), std::move(value));
}

// A "reference" to the output `key` of the command `block`.
inline core::RawProperty Reference(std::string name, std::string block, std::string key) {
  return core::MakeRawProperty(std::move(name), std::string(types::kPropertyNumber),
                               std::string(types::kSourceReference), {}, std::move(block), std::move(key));
}

inline core::RawProperties Raw(std::vector<core::RawProperty> properties) { return properties; }

}  // namespace atomic::testing

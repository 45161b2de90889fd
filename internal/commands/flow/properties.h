// Lookup of a flow command's parsed properties.
#pragma once

#include <string>

#include "pkg/types/property.h"

namespace flow {

// The parsed property of that name. The constructors' definitions make every
// property the flow commands read required, so the map always holds it; a
// missing one would read as a property without a source, which the resolver
// refuses.
inline const types::Property& PropertyOf(const types::PropertyMap& properties, const std::string& name) {
  static const types::Property* const kNone = new types::Property();
  auto it = properties.find(name);
  if (it == properties.end()) return *kNone;
  return it->second;
}

}  // namespace flow

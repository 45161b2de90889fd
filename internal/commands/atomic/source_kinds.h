// The allowed-source lists of the device commands' property definitions.
#pragma once

#include <string>
#include <vector>

#include "pkg/types/kinds.h"

namespace atomic {

inline std::vector<types::PropertySourceType> StaticSource() { return {std::string(types::kSourceStatic)}; }

inline std::vector<types::PropertySourceType> StaticOrReferenceSource() {
  return {std::string(types::kSourceStatic), std::string(types::kSourceReference)};
}

}  // namespace atomic

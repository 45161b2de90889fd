// The first settings and execution description of a block entering a graph.
#pragma once

#include <string_view>

#include "pkg/types/value.h"

namespace blocks {

// {"blockConfig": ..., "executionConfig": ...}: for a type with a settings
// record, its defaults with `label` (and, for a create-variable block, `id`
// as the variable's name) as the two maps; two empty maps for every other
// type. `data`, the insertion request's extra data, does not change the result.
types::ValueMap GetNewNodeConfig(std::string_view id, std::string_view label, std::string_view type,
                                 const types::ValueMap& data = {});

}  // namespace blocks

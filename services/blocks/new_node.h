// A node entering a graph, as every insertion and the rule update make it.
#pragma once

#include <string>
#include <string_view>

#include "services/blocks/flow.h"

namespace blocks {

// A node at (0, 0) with the first settings and execution description of its
// type (two empty maps for a type without a settings record). A non-empty
// `loop_id` places it inside that loop's group.
FlowNode NewFlowNode(std::string id, std::string_view type, std::string_view label, std::string branch,
                     std::string_view loop_id = {});

}  // namespace blocks

// Saving a block's settings form: the settings of an ordinary block, or the
// label and rule branches of a conditional head. The given lists are never
// changed; the result is a new graph.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "pkg/types/value.h"
#include "services/blocks/flow.h"

namespace blocks {

// `submission` holds the form under "viewConfig". The passed node's id picks
// the node to replace and its type the treatment; its other members
// (position, sizes, branch, parent) are carried into the replacement. For a
// conditional head the form is a label and "rules"; for every other block
// its settings, stored with `isValid` and their execution description. The
// result's `data` is empty.
base::Result<GeneratedNodesAndEdges> UpdateNodeConfig(const FlowNode& node, const types::ValueMap& submission,
                                                      const std::vector<FlowNode>& nodes,
                                                      const std::vector<FlowEdge>& edges);

// Relabels the head and the kept rules, removes the branches of rules no
// longer listed and adds a branch (with a fresh id) for each new rule; the
// default branch is never touched. Inside a loop the loop's `childCount`
// rises by one per update.
base::Result<GeneratedNodesAndEdges> UpdateConditionalNode(const FlowNode& head, std::string_view label,
                                                           const std::vector<FlowNode>& nodes,
                                                           const std::vector<FlowEdge>& edges,
                                                           const std::vector<ConditionalRule>& rules);

// A copy whose settings maps are new maps holding the same entries.
FlowNode CloneNode(const FlowNode& node);

}  // namespace blocks

// Deleting a block from a flow graph and closing the gap it leaves, so that
// the chain from start to end stays connected. Every operation builds new
// lists; the given lists are never changed, also on error.
#pragma once

#include <vector>

#include "base/error.h"
#include "services/blocks/flow.h"

namespace blocks {

// Chooses by the passed node's type (used as given, not looked up):
// a conditional head removes its whole group, a rule or default branch head
// its branch, a loop the loop with its children, anything else the one node.
// The result's `data` is empty.
base::Result<GeneratedNodesAndEdges> DeleteNode(const FlowNode& node, const std::vector<FlowNode>& nodes,
                                                const std::vector<FlowEdge>& edges);

// The steps of DeleteNode. deleteConditionalBranch also serves the rule
// update of a conditional: it removes a branch head, every node whose branch
// path lies below it, and every edge touching them, and adds no edge.
GeneratedNodesAndEdges deleteSingleNode(const FlowNode& node, const std::vector<FlowNode>& nodes,
                                        const std::vector<FlowEdge>& edges);
base::Result<GeneratedNodesAndEdges> deleteConditionalBranch(const FlowNode& branch_head,
                                                             const std::vector<FlowNode>& nodes,
                                                             const std::vector<FlowEdge>& edges);
base::Result<GeneratedNodesAndEdges> deleteConditionNode(const FlowNode& rule_head, const std::vector<FlowNode>& nodes,
                                                         const std::vector<FlowEdge>& edges);
base::Result<GeneratedNodesAndEdges> deleteConditionalNode(const FlowNode& head, const std::vector<FlowNode>& nodes,
                                                           const std::vector<FlowEdge>& edges);
GeneratedNodesAndEdges deleteLoopNode(const FlowNode& loop, const std::vector<FlowNode>& nodes,
                                      const std::vector<FlowEdge>& edges);

}  // namespace blocks

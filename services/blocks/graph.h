// Neighbours of a node and removal of nodes and edges, as the graph edits
// see them: neighbours follow the edge list's order and keep duplicates (a
// node joined by two edges counts twice), and edges are removed by id.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/blocks/flow.h"

namespace blocks {

using NodeIDSet = std::set<std::string, std::less<>>;

// The first node with this id, or null.
const FlowNode* FindNode(std::string_view id, const std::vector<FlowNode>& nodes);

// For each edge entering `id`, in edge order, the first node named by its
// source; an edge from a missing node adds nothing.
std::vector<FlowNode> Predecessors(std::string_view id, const std::vector<FlowNode>& nodes,
                                   const std::vector<FlowEdge>& edges);
// Likewise for the edges leaving `id`, by their targets.
std::vector<FlowNode> Successors(std::string_view id, const std::vector<FlowNode>& nodes,
                                 const std::vector<FlowEdge>& edges);

// Drops every edge whose id is the id of an edge that touches one of `ids`
// (as source or target), so that a duplicate id goes as well.
std::vector<FlowEdge> RemoveEdgesTouching(const std::vector<FlowEdge>& edges, const NodeIDSet& ids);

// Every node whose id is not in `ids`, in order.
std::vector<FlowNode> RemoveNodes(const std::vector<FlowNode>& nodes, const NodeIDSet& ids);

}  // namespace blocks

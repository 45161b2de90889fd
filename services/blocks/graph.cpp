#include "services/blocks/graph.h"

namespace blocks {

namespace {

enum class Side { kSource, kTarget };

std::vector<FlowNode> Neighbours(std::string_view id, Side self, const std::vector<FlowNode>& nodes,
                                 const std::vector<FlowEdge>& edges) {
  std::vector<FlowNode> out;
  for (const FlowEdge& edge : edges) {
    const std::string& here = self == Side::kSource ? edge.Source : edge.Target;
    if (here != id) continue;
    const std::string& there = self == Side::kSource ? edge.Target : edge.Source;
    if (const FlowNode* node = FindNode(there, nodes)) out.push_back(*node);
  }
  return out;
}

}  // namespace

const FlowNode* FindNode(std::string_view id, const std::vector<FlowNode>& nodes) {
  for (const FlowNode& node : nodes) {
    if (node.ID == id) return &node;
  }
  return nullptr;
}

std::vector<FlowNode> Predecessors(std::string_view id, const std::vector<FlowNode>& nodes,
                                   const std::vector<FlowEdge>& edges) {
  return Neighbours(id, Side::kTarget, nodes, edges);
}

std::vector<FlowNode> Successors(std::string_view id, const std::vector<FlowNode>& nodes,
                                 const std::vector<FlowEdge>& edges) {
  return Neighbours(id, Side::kSource, nodes, edges);
}

std::vector<FlowEdge> RemoveEdgesTouching(const std::vector<FlowEdge>& edges, const NodeIDSet& ids) {
  NodeIDSet doomed;
  for (const FlowEdge& edge : edges) {
    if (ids.contains(edge.Source) || ids.contains(edge.Target)) doomed.insert(edge.ID);
  }
  std::vector<FlowEdge> out;
  for (const FlowEdge& edge : edges) {
    if (!doomed.contains(edge.ID)) out.push_back(edge);
  }
  return out;
}

std::vector<FlowNode> RemoveNodes(const std::vector<FlowNode>& nodes, const NodeIDSet& ids) {
  std::vector<FlowNode> out;
  for (const FlowNode& node : nodes) {
    if (!ids.contains(node.ID)) out.push_back(node);
  }
  return out;
}

}  // namespace blocks

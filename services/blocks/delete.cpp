#include "services/blocks/delete.h"

#include <string>
#include <utility>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/graph.h"
#include "services/blocks/identifiers.h"

namespace blocks {

namespace {

GeneratedNodesAndEdges Without(const std::vector<FlowNode>& nodes, const std::vector<FlowEdge>& edges,
                               const NodeIDSet& ids) {
  return GeneratedNodesAndEdges{RemoveNodes(nodes, ids), RemoveEdgesTouching(edges, ids), {}};
}

}  // namespace

GeneratedNodesAndEdges deleteSingleNode(const FlowNode& node, const std::vector<FlowNode>& nodes,
                                        const std::vector<FlowEdge>& edges) {
  std::vector<FlowNode> predecessors = Predecessors(node.ID, nodes, edges);
  std::vector<FlowNode> successors = Successors(node.ID, nodes, edges);
  GeneratedNodesAndEdges out = Without(nodes, edges, NodeIDSet{node.ID});
  for (const FlowNode& p : predecessors) {
    for (const FlowNode& s : successors) {
      out.Edges.push_back(MakeStyledEdge(p.ID, s.ID, EdgeKind::kInsertable, node.ParentID));
    }
  }
  return out;
}

base::Result<GeneratedNodesAndEdges> deleteConditionalBranch(const FlowNode& branch_head,
                                                             const std::vector<FlowNode>& nodes,
                                                             const std::vector<FlowEdge>& edges) {
  const std::string& branch = branch_head.Data.Branch;
  if (branch.empty()) return base::Fail("conditional node is missing branch information");
  // Nested branch paths extend their parent's, so containment takes the
  // head and everything below it but not the group's head and join node.
  NodeIDSet doomed;
  for (const FlowNode& node : nodes) {
    if (!node.Data.Branch.empty() && node.Data.Branch.find(branch) != std::string::npos) doomed.insert(node.ID);
  }
  return Without(nodes, edges, doomed);
}

base::Result<GeneratedNodesAndEdges> deleteConditionNode(const FlowNode& rule_head, const std::vector<FlowNode>& nodes,
                                                         const std::vector<FlowEdge>& edges) {
  std::vector<FlowNode> predecessors = Predecessors(rule_head.ID, nodes, edges);
  if (predecessors.empty()) return base::Fail("cannot delete condition: missing parent conditional node");
  std::vector<FlowNode> branch_heads = Successors(predecessors.front().ID, nodes, edges);
  if (branch_heads.size() <= 2) return base::Fail("a conditional must have at least 2 rules");
  return deleteConditionalBranch(rule_head, nodes, edges);
}

base::Result<GeneratedNodesAndEdges> deleteConditionalNode(const FlowNode& head, const std::vector<FlowNode>& nodes,
                                                           const std::vector<FlowEdge>& edges) {
  GeneratedNodesAndEdges rest{nodes, edges, {}};
  for (const FlowNode& branch_head : Successors(head.ID, nodes, edges)) {
    auto step = deleteConditionalBranch(branch_head, rest.Nodes, rest.Edges);
    if (!step) return base::Fail(std::move(step.error()));
    rest = std::move(*step);
  }
  const std::string join_id = head.ID + std::string(kGroupEndSuffix);
  if (FindNode(join_id, rest.Nodes) == nullptr) return base::Fail("conditional end node not found");

  std::vector<FlowNode> predecessors = Predecessors(head.ID, nodes, edges);
  std::vector<FlowNode> successors = Successors(join_id, rest.Nodes, rest.Edges);
  if (predecessors.empty() || successors.empty()) {
    return base::Fail("cannot delete conditional: missing connected nodes");
  }
  GeneratedNodesAndEdges out = Without(rest.Nodes, rest.Edges, NodeIDSet{head.ID, join_id});
  out.Edges.push_back(
      MakeStyledEdge(predecessors.front().ID, successors.front().ID, EdgeKind::kInsertable, head.ParentID));
  return out;
}

GeneratedNodesAndEdges deleteLoopNode(const FlowNode& loop, const std::vector<FlowNode>& nodes,
                                      const std::vector<FlowEdge>& edges) {
  NodeIDSet children;
  for (const FlowNode& node : nodes) {
    if (node.ParentID == loop.ID) children.insert(node.ID);
  }
  GeneratedNodesAndEdges rest = Without(nodes, edges, children);
  return deleteSingleNode(loop, rest.Nodes, rest.Edges);
}

base::Result<GeneratedNodesAndEdges> DeleteNode(const FlowNode& node, const std::vector<FlowNode>& nodes,
                                                const std::vector<FlowEdge>& edges) {
  if (node.Type == kBlockConditionalStart) return deleteConditionalNode(node, nodes, edges);
  if (node.Type == kBlockCondition || node.Type == kBlockDefaultCondition) {
    return deleteConditionNode(node, nodes, edges);
  }
  if (node.Type == kBlockLoop) return deleteLoopNode(node, nodes, edges);
  return deleteSingleNode(node, nodes, edges);
}

}  // namespace blocks

// Test fixture for the graph edits: one graph with fixed ids holding every
// shape the edits care about, and the invariant checked after each edit.
//
//   input-1, input-2 -> start -> cond
//     cond -> ruleA (root-AAAA) -> inner -> {innerRule, innerDef} -> inner-end
//                                 -> innerLoop [innerLoop-start -> innerLoop-end] -> cond-end
//     cond -> ruleB (root-BBBB) -> waitB -> cond-end
//     cond -> def   (root-DDDD) -> cond-end
//   cond-end -> loop [loop-start -> click -> loop-end] -> end
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/flow.h"
#include "services/blocks/flow_json.h"
#include "services/blocks/new_node.h"

namespace blocks::test_graph {

struct Graph {
  std::vector<FlowNode> nodes;
  std::vector<FlowEdge> edges;
};

inline FlowNode Node(const std::string& id, std::string_view type, const std::string& branch,
                     const std::string& loop_id = "") {
  std::string label(DisplayName(type));
  return NewFlowNode(id, type, label, branch, loop_id);
}

inline FlowEdge Edge(const std::string& source, const std::string& target, const std::string& loop_id = "") {
  return MakeStyledEdge(source, target, EdgeKind::kInsertable, loop_id);
}

inline FlowEdge PlainEdge(const std::string& source, const std::string& target) {
  return MakeStyledEdge(source, target, EdgeKind::kPlain);
}

inline Graph Initial() {
  FlowEdge edge = Edge("start", "end");
  edge.ID = "start-end";
  return Graph{{Node("start", kBlockStart, "root"), Node("end", kBlockEnd, "root")}, {edge}};
}

inline Graph Fixture() {
  Graph g;
  g.nodes = {
      Node("input-1", kBlockCreateInput, "root"),
      Node("input-2", kBlockCreateInput, "root"),
      Node("start", kBlockStart, "root"),
      Node("end", kBlockEnd, "root"),
      Node("cond", kBlockConditionalStart, "root"),
      Node("ruleA", kBlockCondition, "root-AAAA"),
      Node("inner", kBlockConditionalStart, "root-AAAA"),
      Node("innerRule", kBlockCondition, "root-AAAA-CCCC"),
      Node("innerDef", kBlockDefaultCondition, "root-AAAA-EEEE"),
      Node("inner-end", kBlockConditionalEnd, "root-AAAA"),
      Node("innerLoop", kBlockLoop, "root-AAAA"),
      Node("innerLoop-start", kBlockLoopStart, "root-AAAA", "innerLoop"),
      Node("innerLoop-end", kBlockLoopEnd, "root-AAAA", "innerLoop"),
      Node("ruleB", kBlockCondition, "root-BBBB"),
      Node("waitB", kBlockWait, "root-BBBB"),
      Node("def", kBlockDefaultCondition, "root-DDDD"),
      Node("cond-end", kBlockConditionalEnd, "root"),
      Node("loop", kBlockLoop, "root"),
      Node("loop-start", kBlockLoopStart, "root", "loop"),
      Node("click", kBlockClick, "root", "loop"),
      Node("loop-end", kBlockLoopEnd, "root", "loop"),
  };
  for (FlowNode& node : g.nodes) {
    if (node.Type == kBlockLoop) node.Data.ChildCount = node.ID == "loop" ? 3 : 2;
  }
  g.edges = {
      Edge("input-1", "start"),
      Edge("input-2", "start"),
      Edge("start", "cond"),
      PlainEdge("cond", "ruleA"),
      PlainEdge("cond", "ruleB"),
      PlainEdge("cond", "def"),
      Edge("ruleA", "inner"),
      PlainEdge("inner", "innerRule"),
      PlainEdge("inner", "innerDef"),
      Edge("innerRule", "inner-end"),
      Edge("innerDef", "inner-end"),
      Edge("inner-end", "innerLoop"),
      Edge("innerLoop-start", "innerLoop-end", "innerLoop"),
      Edge("innerLoop", "cond-end"),
      Edge("ruleB", "waitB"),
      Edge("waitB", "cond-end"),
      Edge("def", "cond-end"),
      Edge("cond-end", "loop"),
      Edge("loop-start", "click", "loop"),
      Edge("click", "loop-end", "loop"),
      Edge("loop", "end"),
  };
  return g;
}

inline const FlowNode& NodeOf(const std::vector<FlowNode>& nodes, const std::string& id) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const FlowNode& n) { return n.ID == id; });
  if (it == nodes.end()) ADD_FAILURE() << "no node " << id;
  return it == nodes.end() ? nodes.front() : *it;
}

inline const FlowNode& NodeOf(const Graph& g, const std::string& id) { return NodeOf(g.nodes, id); }

template <typename Items>
std::vector<std::string> IDs(const Items& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.ID);
  return out;
}

inline std::string Encode(const std::vector<FlowNode>& nodes, const std::vector<FlowEdge>& edges) {
  return ToJson(nodes).dump() + ToJson(edges).dump();
}

// Every edge joins two nodes of the graph.
inline void ExpectNoDanglingEdges(const std::vector<FlowNode>& nodes, const std::vector<FlowEdge>& edges) {
  std::set<std::string> ids;
  for (const FlowNode& node : nodes) ids.insert(node.ID);
  for (const FlowEdge& edge : edges) {
    EXPECT_TRUE(ids.contains(edge.Source)) << edge.ID << ": missing source " << edge.Source;
    EXPECT_TRUE(ids.contains(edge.Target)) << edge.ID << ": missing target " << edge.Target;
  }
}

inline void ExpectNoDanglingEdges(const GeneratedNodesAndEdges& g) { ExpectNoDanglingEdges(g.Nodes, g.Edges); }

}  // namespace blocks::test_graph

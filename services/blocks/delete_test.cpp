#include "services/blocks/delete.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/graph.h"
#include "services/blocks/test_graph.h"

namespace blocks {
namespace {

using test_graph::Edge;
using test_graph::Encode;
using test_graph::ExpectNoDanglingEdges;
using test_graph::Fixture;
using test_graph::IDs;
using test_graph::Node;
using test_graph::NodeOf;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::Contains;

GeneratedNodesAndEdges Delete(const test_graph::Graph& g, const FlowNode& node) {
  auto result = DeleteNode(node, g.nodes, g.edges);
  EXPECT_TRUE(result.has_value()) << result.error().What();
  if (!result) return {};
  ExpectNoDanglingEdges(*result);
  EXPECT_TRUE(result->Data.empty());
  return *result;
}

std::vector<std::string> NewEdgeIDs(const test_graph::Graph& before, const GeneratedNodesAndEdges& after) {
  std::vector<std::string> old_ids = IDs(before.edges);
  std::vector<std::string> out;
  for (const FlowEdge& edge : after.Edges) {
    if (std::find(old_ids.begin(), old_ids.end(), edge.ID) == old_ids.end()) out.push_back(edge.ID);
  }
  return out;
}

TEST(GraphNeighboursTest, FollowEdgeOrderKeepDuplicatesAndSkipMissingNodes) {
  std::vector<FlowNode> nodes = {Node("a", kBlockWait, "root"), Node("b", kBlockWait, "root"),
                                 Node("x", kBlockWait, "root")};
  std::vector<FlowEdge> edges = {Edge("b", "x"), Edge("ghost", "x"), Edge("a", "x"), Edge("b", "x"), Edge("x", "a")};
  EXPECT_THAT(IDs(Predecessors("x", nodes, edges)), ElementsAre("b", "a", "b"));
  EXPECT_THAT(IDs(Successors("x", nodes, edges)), ElementsAre("a"));
}

TEST(GraphNeighboursTest, RemovalByIDTakesEveryEdgeOfThatID) {
  FlowEdge twin = Edge("p", "q");
  twin.ID = "ea-b";  // shares the id of an edge that touches "a"
  std::vector<FlowEdge> edges = {Edge("a", "b"), twin, Edge("p", "q")};
  EXPECT_THAT(IDs(RemoveEdgesTouching(edges, NodeIDSet{"a"})), ElementsAre("ep-q"));
}

TEST(DeleteNodeTest, OnlyBlockLeavesStartJoinedToEndByRuleID) {
  test_graph::Graph g = test_graph::Initial();
  g.nodes.push_back(Node("w", kBlockWait, "root"));
  g.edges = {Edge("start", "w"), Edge("w", "end")};
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "w"));
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("start", "end"));
  ASSERT_THAT(IDs(out.Edges), ElementsAre("estart-end"));
  EXPECT_EQ(out.Edges[0], MakeStyledEdge("start", "end", EdgeKind::kInsertable));
}

TEST(DeleteNodeTest, BlockInsideLoopJoinsNeighboursWithLoopMarks) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "click"));
  EXPECT_THAT(IDs(out.Nodes), Not(Contains("click")));
  EXPECT_EQ(out.Edges.back(), MakeStyledEdge("loop-start", "loop-end", EdgeKind::kInsertable, "loop"));
  EXPECT_EQ(out.Edges.back().ZIndex, 1001);
  EXPECT_EQ(NodeOf(out.Nodes, "loop").Data.ChildCount, 3);
}

TEST(DeleteNodeTest, TwoByTwoFanGivesFourEdgesPredecessorMajor) {
  test_graph::Graph g;
  for (std::string id : {"a", "b", "x", "c", "d"}) g.nodes.push_back(Node(id, kBlockWait, "root"));
  g.edges = {Edge("a", "x"), Edge("b", "x"), Edge("x", "c"), Edge("x", "d"), Edge("c", "d")};
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "x"));
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(IDs(out.Edges), ElementsAre("ec-d", "ea-c", "ea-d", "eb-c", "eb-d"));
}

TEST(DeleteNodeTest, RuleBranchGoesWithEverythingNestedInIt) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "ruleA"));
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("input-1", "input-2", "start", "end", "cond", "ruleB", "waitB", "def",
                                          "cond-end", "loop", "loop-start", "click", "loop-end"));
  EXPECT_TRUE(NewEdgeIDs(g, out).empty());
  EXPECT_EQ(out.Edges.size(), g.edges.size() - 9);
}

TEST(DeleteNodeTest, DefaultBranchMayGoWhileTwoOtherBranchesRemain) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "def"));
  EXPECT_THAT(IDs(out.Nodes), Not(Contains("def")));
  EXPECT_THAT(IDs(out.Nodes), IsSupersetOf({"ruleA", "ruleB", "cond", "cond-end"}));
}

TEST(DeleteNodeTest, RefusesToGoBelowTwoRulesAndLeavesGraphAsItWas) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges once = Delete(g, NodeOf(g, "ruleA"));
  test_graph::Graph rest{once.Nodes, once.Edges};
  const std::string before = Encode(rest.nodes, rest.edges);
  for (const std::string id : {"ruleB", "def"}) {
    auto result = DeleteNode(NodeOf(rest, id), rest.nodes, rest.edges);
    ASSERT_FALSE(result.has_value()) << id;
    EXPECT_EQ(result.error().What(), "a conditional must have at least 2 rules");
    EXPECT_EQ(Encode(rest.nodes, rest.edges), before);
  }
  auto inner = DeleteNode(NodeOf(g, "innerRule"), g.nodes, g.edges);
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().What(), "a conditional must have at least 2 rules");
}

TEST(DeleteNodeTest, ConditionalHeadGoesWithItsGroupAndAddsOneEdge) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "cond"));
  EXPECT_THAT(IDs(out.Nodes),
              ElementsAre("input-1", "input-2", "start", "end", "loop", "loop-start", "click", "loop-end"));
  EXPECT_THAT(NewEdgeIDs(g, out), ElementsAre("estart-loop"));
  EXPECT_EQ(out.Edges.back(), MakeStyledEdge("start", "loop", EdgeKind::kInsertable));
  EXPECT_THAT(IDs(out.Edges), ElementsAre("einput-1-start", "einput-2-start", "eloop-start-click", "eclick-loop-end",
                                          "eloop-end", "estart-loop"));
}

TEST(DeleteNodeTest, ConditionalHeadInsideLoopJoinsWithLoopMarks) {
  test_graph::Graph g;
  g.nodes = {Node("L", kBlockLoop, "root"),
             Node("L-start", kBlockLoopStart, "root", "L"),
             Node("h", kBlockConditionalStart, "root", "L"),
             Node("r", kBlockCondition, "root-RRRR", "L"),
             Node("d", kBlockDefaultCondition, "root-DDDD", "L"),
             Node("h-end", kBlockConditionalEnd, "root", "L"),
             Node("L-end", kBlockLoopEnd, "root", "L")};
  g.edges = {Edge("L-start", "h", "L"), Edge("h", "r", "L"),     Edge("h", "d", "L"),
             Edge("r", "h-end", "L"),   Edge("d", "h-end", "L"), Edge("h-end", "L-end", "L")};
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "h"));
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("L", "L-start", "L-end"));
  ASSERT_THAT(IDs(out.Edges), ElementsAre("eL-start-L-end"));
  EXPECT_EQ(out.Edges[0], MakeStyledEdge("L-start", "L-end", EdgeKind::kInsertable, "L"));
}

TEST(DeleteNodeTest, LoopGoesWithItsChildren) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "loop"));
  EXPECT_THAT(IDs(out.Nodes), Not(Contains("loop")));
  EXPECT_THAT(IDs(out.Nodes), Not(Contains("click")));
  EXPECT_EQ(out.Nodes.size(), g.nodes.size() - 4);
  EXPECT_THAT(NewEdgeIDs(g, out), ElementsAre("econd-end-end"));
  EXPECT_EQ(out.Edges.back(), MakeStyledEdge("cond-end", "end", EdgeKind::kInsertable));
}

TEST(DeleteNodeTest, StartJoinsEachInputToItsSuccessor) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Delete(g, NodeOf(g, "start"));
  EXPECT_THAT(NewEdgeIDs(g, out), ElementsAre("einput-1-cond", "einput-2-cond"));
}

struct Refusal {
  std::string name;
  FlowNode node;
  std::string error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class DeleteNodeRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(DeleteNodeRefusalTest, FailsAndLeavesGraphAsItWas) {
  test_graph::Graph g = Fixture();
  // A head with a join but nothing before it.
  g.nodes.push_back(Node("lonely", kBlockConditionalStart, "root"));
  g.nodes.push_back(Node("lonely-end", kBlockConditionalEnd, "root"));
  g.edges.push_back(Edge("lonely-end", "end"));
  // A head with a predecessor whose join leads nowhere.
  g.nodes.push_back(Node("tail", kBlockConditionalStart, "root"));
  g.nodes.push_back(Node("tail-end", kBlockConditionalEnd, "root"));
  g.edges.push_back(Edge("end", "tail"));
  const std::string before = Encode(g.nodes, g.edges);
  auto result = DeleteNode(GetParam().node, g.nodes, g.edges);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), GetParam().error);
  EXPECT_EQ(Encode(g.nodes, g.edges), before);
}

FlowNode WithoutBranch(FlowNode node) {
  node.Data.Branch.clear();
  return node;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteNodeRefusalTest,
                         ::testing::Values(Refusal{"RuleWithoutBranch", WithoutBranch(NodeOf(Fixture(), "ruleA")),
                                                   "conditional node is missing branch information"},
                                           Refusal{"RuleWithoutParent", Node("orphan", kBlockCondition, "root-OOOO"),
                                                   "cannot delete condition: missing parent conditional node"},
                                           Refusal{"HeadWithoutJoin", Node("ghost", kBlockConditionalStart, "root"),
                                                   "conditional end node not found"},
                                           Refusal{"HeadWithoutPredecessor",
                                                   Node("lonely", kBlockConditionalStart, "root"),
                                                   "cannot delete conditional: missing connected nodes"},
                                           Refusal{"JoinWithoutSuccessor", Node("tail", kBlockConditionalStart, "root"),
                                                   "cannot delete conditional: missing connected nodes"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace blocks

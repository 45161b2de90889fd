#include "services/blocks/update.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/insert.h"
#include "services/blocks/new_node_config.h"
#include "services/blocks/test_graph.h"
#include "services/blocks/test_maps.h"
#include "services/blocks/wait_config.h"

namespace blocks {
namespace {

using test_graph::Encode;
using test_graph::ExpectNoDanglingEdges;
using test_graph::Fixture;
using test_graph::IDs;
using test_graph::NodeOf;
using test_maps::Canonical;
using test_maps::MapFromJson;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::SizeIs;

GeneratedNodesAndEdges Update(const test_graph::Graph& g, const FlowNode& node, std::string_view submission_json) {
  ::testing::internal::CaptureStdout();
  auto result = UpdateNodeConfig(node, MapFromJson(submission_json), g.nodes, g.edges);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.has_value()) << result.error().What();
  if (!result) return {};
  ExpectNoDanglingEdges(*result);
  EXPECT_TRUE(result->Data.empty());
  return *result;
}

std::string Rules(const std::string& label, const std::string& rules) {
  return R"({"viewConfig":{"label":")" + label + R"(","rules":[)" + rules + "]}}";
}

std::string Rule(const std::string& id, const std::string& label) {
  return R"({"id":")" + id + R"(","data":{"label":")" + label + R"("}})";
}

TEST(UpdateNodeConfigTest, WaitSettingsAreStoredCheckedAndDescribed) {
  test_graph::Graph g = Fixture();
  FlowNode as_ui_holds = NodeOf(g, "waitB");
  as_ui_holds.Position = Position{120, 48};
  as_ui_holds.Data.CalculatedWidth = 200;
  GeneratedNodesAndEdges out =
      Update(g, as_ui_holds, R"({"viewConfig":{"label":"Pause","duration":500},"executionConfig":{"ignored":true}})");
  EXPECT_EQ(IDs(out.Nodes), IDs(g.nodes));
  EXPECT_EQ(out.Edges, g.edges);
  const FlowNode& wait = NodeOf(out.Nodes, "waitB");
  EXPECT_EQ(wait.Data.Label, "Pause");
  EXPECT_EQ(wait.Position, (Position{120, 48}));
  EXPECT_EQ(wait.Data.CalculatedWidth, 200);
  EXPECT_EQ(wait.Data.Branch, "root-BBBB");
  EXPECT_EQ(types::Value(*wait.Data.BlockConfig), types::Value(MapFromJson(R"({"duration":500,"isValid":true})")));
  auto record = NewWaitBlockConfigFromMap(MapFromJson(R"({"label":"Pause","duration":500})"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(types::Value(*wait.Data.ExecutionConfig), types::Value(record->ToExecutionConfig()));
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    if (g.nodes[i].ID == "waitB") continue;
    EXPECT_EQ(out.Nodes[i], g.nodes[i]) << g.nodes[i].ID;
  }
}

TEST(UpdateNodeConfigTest, FailingChecksAreStoredAsInvalid) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Update(g, NodeOf(g, "waitB"), R"({"viewConfig":{"label":"Pause","duration":5}})");
  const FlowNode& wait = NodeOf(out.Nodes, "waitB");
  EXPECT_EQ(wait.Data.BlockConfig->at("isValid"), types::Value(false));
  EXPECT_FALSE(wait.Data.ExecutionConfig->empty());
}

TEST(UpdateNodeConfigTest, SettingsThatDoNotFitTheRecordAreInvalidWithoutDescription) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Update(g, NodeOf(g, "waitB"), R"({"viewConfig":{"label":"Pause","duration":"soon"}})");
  const FlowNode& wait = NodeOf(out.Nodes, "waitB");
  EXPECT_EQ(types::Value(*wait.Data.BlockConfig), types::Value(MapFromJson(R"({"duration":"soon","isValid":false})")));
  EXPECT_EQ(wait.Data.ExecutionConfig, ExecutionConfig{});
}

TEST(UpdateNodeConfigTest, TypesWithoutRecordStayValidWithEmptyDescription) {
  for (std::string_view type : {kBlockCaptureScreenshot, kBlockSubroutine}) {
    test_graph::Graph g = Fixture();
    g.nodes.push_back(test_graph::Node("x", type, "root"));
    GeneratedNodesAndEdges out = Update(g, g.nodes.back(), R"({"viewConfig":{"label":"X","subroutineId":3}})");
    const FlowNode& x = out.Nodes.back();
    EXPECT_EQ(x.Data.Label, "X");
    EXPECT_EQ(types::Value(*x.Data.BlockConfig), types::Value(MapFromJson(R"({"subroutineId":3,"isValid":true})")))
        << type;
    EXPECT_EQ(x.Data.ExecutionConfig, ExecutionConfig{}) << type;
  }
}

TEST(UpdateNodeConfigTest, VariableTakesTheNodeIDAsName) {
  test_graph::Graph g = Fixture();
  const std::string id = "var-0b5c2f7e-3d1a-4c8e-9f2b-6a7d8e9f0a1b";
  g.nodes.push_back(test_graph::Node(id, kBlockCreateVariable, "root"));
  GeneratedNodesAndEdges out =
      Update(g, g.nodes.back(), R"({"viewConfig":{"label":"Counter","id":"other","value":{"value":3}}})");
  const FlowNode& v = out.Nodes.back();
  EXPECT_EQ(v.Data.BlockConfig->at("id"), types::Value(id));
  EXPECT_EQ(v.Data.BlockConfig->at("isValid"), types::Value(true));
  EXPECT_THAT(Canonical(types::Value(*v.Data.ExecutionConfig)), ::testing::HasSubstr(id));
}

TEST(UpdateNodeConfigTest, UnknownNodeIDReplacesNothing) {
  test_graph::Graph g = Fixture();
  FlowNode stranger = test_graph::Node("stranger", kBlockWait, "root");
  GeneratedNodesAndEdges out = Update(g, stranger, R"({"viewConfig":{"label":"W","duration":500}})");
  EXPECT_EQ(Encode(out.Nodes, out.Edges), Encode(g.nodes, g.edges));
}

struct Refusal {
  std::string name;
  std::string type;
  std::string submission;
  std::string error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class UpdateNodeConfigRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(UpdateNodeConfigRefusalTest, FailsAndLeavesGraphAsItWas) {
  test_graph::Graph g = Fixture();
  const std::string before = Encode(g.nodes, g.edges);
  FlowNode node = NodeOf(g, GetParam().type == "conditional_start" ? "cond" : "waitB");
  ::testing::internal::CaptureStdout();
  auto result = UpdateNodeConfig(node, MapFromJson(GetParam().submission), g.nodes, g.edges);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), GetParam().error);
  EXPECT_EQ(Encode(g.nodes, g.edges), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateNodeConfigRefusalTest,
    ::testing::Values(
        Refusal{"NoViewConfig", "wait", R"({})", "invalid viewConfig format"},
        Refusal{"ViewConfigNotMap", "wait", R"({"viewConfig":[1]})", "invalid viewConfig format"},
        Refusal{"NoLabel", "wait", R"({"viewConfig":{"duration":500}})", "invalid label format"},
        Refusal{"LabelNotText", "wait", R"({"viewConfig":{"label":3}})", "invalid label format"},
        Refusal{"HeadNoViewConfig", "conditional_start", R"({"viewConfig":"x"})", "invalid viewConfig format"},
        Refusal{"HeadNoLabel", "conditional_start", R"({"viewConfig":{"rules":[]}})", "invalid label format"},
        Refusal{"NoRules", "conditional_start", R"({"viewConfig":{"label":"C"}})", "invalid rules format"},
        Refusal{"RulesNotList", "conditional_start", R"({"viewConfig":{"label":"C","rules":{}}})",
                "invalid rules format"},
        Refusal{"RuleNotMap", "conditional_start", R"({"viewConfig":{"label":"C","rules":["ruleA"]}})",
                "invalid rule format"},
        Refusal{"RuleIDNotText", "conditional_start",
                R"({"viewConfig":{"label":"C","rules":[{"id":1,"data":{"label":"R"}}]}})", "invalid rule id format"},
        Refusal{"RuleDataNotMap", "conditional_start",
                R"({"viewConfig":{"label":"C","rules":[{"id":"ruleA","data":"R"}]}})", "invalid rule data format"},
        Refusal{"RuleLabelNotText", "conditional_start",
                R"({"viewConfig":{"label":"C","rules":[{"id":"ruleA","data":{}}]}})", "invalid rule label format"}),
    [](const auto& info) { return info.param.name; });

TEST(UpdateConditionalTest, PrintsTheRulesItIsGiven) {
  test_graph::Graph g = Fixture();
  ::testing::internal::CaptureStdout();
  auto result = UpdateNodeConfig(NodeOf(g, "cond"), MapFromJson(Rules("C", Rule("ruleA", "First"))), g.nodes, g.edges);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(out, "updating conditional node [map[data:map[label:First] id:ruleA]]\n");
}

TEST(UpdateConditionalTest, RelabelsRemovesAndAddsRules) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out =
      Update(g, NodeOf(g, "cond"), Rules("Which way", Rule("ruleA", "First") + "," + Rule("ui-1", "Rule #3")));
  test_graph::Graph after{out.Nodes, out.Edges};
  EXPECT_EQ(NodeOf(after, "cond").Data.Label, "Which way");
  EXPECT_EQ(NodeOf(after, "ruleA").Data.Label, "First");
  EXPECT_EQ(NodeOf(after, "def"), NodeOf(g, "def"));
  EXPECT_EQ(NodeOf(after, "inner"), NodeOf(g, "inner"));
  for (const std::string gone : {"ruleB", "waitB"}) {
    EXPECT_THAT(IDs(out.Nodes), Not(Contains(gone)));
    for (const FlowEdge& edge : out.Edges) {
      EXPECT_NE(edge.Source, gone);
      EXPECT_NE(edge.Target, gone);
    }
  }
  ASSERT_THAT(out.Nodes, SizeIs(g.nodes.size() - 2 + 1));
  const FlowNode& added = out.Nodes.back();
  EXPECT_NE(added.ID, "ui-1");
  EXPECT_THAT(added.ID, SizeIs(36));
  EXPECT_EQ(added.Type, "condition");
  EXPECT_EQ(added.Data.Label, "Rule #3");
  EXPECT_THAT(added.Data.Branch, ::testing::MatchesRegex("root-[A-Za-z0-9]{4}"));
  EXPECT_TRUE(added.ParentID.empty());
  EXPECT_EQ(types::Value(*added.Data.BlockConfig),
            GetNewNodeConfig(added.ID, "Rule #3", kBlockCondition)["blockConfig"]);
  ASSERT_THAT(out.Edges, SizeIs(g.edges.size() - 3 + 2));
  EXPECT_EQ(out.Edges[out.Edges.size() - 2], MakeStyledEdge("cond", added.ID, EdgeKind::kPlain));
  EXPECT_EQ(out.Edges.back(), MakeStyledEdge(added.ID, "cond-end", EdgeKind::kInsertable));
  EXPECT_EQ(NodeOf(after, "loop").Data.ChildCount, 3);  // the head is not inside it
}

TEST(UpdateConditionalTest, EmptyRulesLeaveOnlyTheDefaultBranch) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Update(g, NodeOf(g, "cond"), Rules("C", ""));
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("input-1", "input-2", "start", "end", "cond", "def", "cond-end", "loop",
                                          "loop-start", "click", "loop-end"));
}

TEST(UpdateConditionalTest, MissingJoinIsRefused) {
  test_graph::Graph g = Fixture();
  std::erase_if(g.nodes, [](const FlowNode& n) { return n.ID == "cond-end"; });
  std::erase_if(g.edges, [](const FlowEdge& e) { return e.Source == "cond-end" || e.Target == "cond-end"; });
  auto result = UpdateConditionalNode(NodeOf(g, "cond"), "C", g.nodes, g.edges, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), "conditional end node not found");
}

TEST(UpdateConditionalTest, RemovedRuleWithoutBranchIsRefused) {
  test_graph::Graph g = Fixture();
  for (FlowNode& node : g.nodes) {
    if (node.ID == "ruleB") node.Data.Branch.clear();
  }
  const std::string before = Encode(g.nodes, g.edges);
  auto result = UpdateConditionalNode(NodeOf(g, "cond"), "C", g.nodes, g.edges, {ConditionalRule{"ruleA", {"A"}}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), "conditional node is missing branch information");
  EXPECT_EQ(Encode(g.nodes, g.edges), before);
}

TEST(UpdateConditionalTest, InsideLoopRaisesChildCountOncePerUpdate) {
  test_graph::Graph g = Fixture();
  auto inserted = GenerateNodesAndEdges(
      NodeGeneratorParams{std::string(kBlockConditionalStart), g.nodes, g.edges, g.edges[g.edges.size() - 2], {}});
  ASSERT_TRUE(inserted.has_value());
  test_graph::Graph in_loop{inserted->Nodes, inserted->Edges};
  EXPECT_EQ(NodeOf(in_loop, "loop").Data.ChildCount, 6);
  const FlowNode& head = in_loop.nodes[g.nodes.size()];
  const FlowNode& rule = in_loop.nodes[g.nodes.size() + 1];
  ASSERT_EQ(head.Type, "conditional_start");

  // Unchanged rules: only the labels change, and the loop still grows.
  GeneratedNodesAndEdges same = Update(in_loop, head, Rules("Conditional Start", Rule(rule.ID, "Rule #1")));
  EXPECT_EQ(NodeOf(same.Nodes, "loop").Data.ChildCount, 7);
  EXPECT_EQ(IDs(same.Nodes), IDs(in_loop.nodes));
  EXPECT_EQ(same.Edges, in_loop.edges);

  test_graph::Graph again{same.Nodes, same.Edges};
  GeneratedNodesAndEdges more =
      Update(again, head, Rules("C", Rule(rule.ID, "Rule #1") + "," + Rule("new", "Rule #2")));
  EXPECT_EQ(NodeOf(more.Nodes, "loop").Data.ChildCount, 8);
  const FlowNode& added = more.Nodes.back();
  EXPECT_EQ(added.ParentID, "loop");
  EXPECT_EQ(added.Extent, "parent");
  EXPECT_EQ(added.Data.Branch.substr(0, 5), "root-");
  EXPECT_EQ(more.Edges[more.Edges.size() - 2], MakeStyledEdge(head.ID, added.ID, EdgeKind::kPlain, "loop"));
  EXPECT_EQ(more.Edges.back(), MakeStyledEdge(added.ID, head.ID + "-end", EdgeKind::kInsertable, "loop"));
}

TEST(UpdateConditionalTest, CountBelowOneBecomesThree) {
  test_graph::Graph g = Fixture();
  g.nodes.push_back(test_graph::Node("h", kBlockConditionalStart, "root", "loop"));
  g.nodes.push_back(test_graph::Node("h-end", kBlockConditionalEnd, "root", "loop"));
  for (FlowNode& node : g.nodes) {
    if (node.ID == "loop") node.Data.ChildCount = 0;
  }
  auto result = UpdateConditionalNode(g.nodes.end()[-2], "C", g.nodes, g.edges, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(NodeOf(result->Nodes, "loop").Data.ChildCount, 3);
}

TEST(CloneNodeTest, CopiesEverythingIntoNewMaps) {
  FlowNode node = test_graph::Node("w", kBlockWait, "root-ABCD", "loop");
  node.Data.ChildCount = 4;
  FlowNode copy = CloneNode(node);
  EXPECT_EQ(copy, node);
  (*copy.Data.BlockConfig)["duration"] = types::Value(5);
  EXPECT_NE(node.Data.BlockConfig->at("duration"), types::Value(5));
}

}  // namespace
}  // namespace blocks

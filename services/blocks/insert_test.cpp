#include "services/blocks/insert.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/utils/testing/recording_writer.h"
#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/flow_json.h"
#include "services/blocks/new_node_config.h"
#include "services/blocks/test_graph.h"
#include "services/blocks/test_maps.h"

namespace blocks {
namespace {

using test_graph::Edge;
using test_graph::ExpectNoDanglingEdges;
using test_graph::Fixture;
using test_graph::IDs;
using test_graph::NodeOf;
using internal::utils::testing::RecordingWriter;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using ::testing::StartsWith;

NodeGeneratorParams Request(const test_graph::Graph& g, std::string_view type, const FlowEdge& at,
                            types::ValueMap data = {}) {
  return NodeGeneratorParams{std::string(type), g.nodes, g.edges, at, std::move(data)};
}

GeneratedNodesAndEdges Insert(const NodeGeneratorParams& params) {
  auto result = GenerateNodesAndEdges(params);
  EXPECT_TRUE(result.has_value()) << result.error().What();
  if (!result) return {};
  ExpectNoDanglingEdges(*result);
  return *result;
}

const FlowEdge& EdgeOf(const test_graph::Graph& g, const std::string& id) {
  for (const FlowEdge& edge : g.edges) {
    if (edge.ID == id) return edge;
  }
  ADD_FAILURE() << "no edge " << id;
  return g.edges.front();
}

TEST(GenerateNodesAndEdgesTest, WaitOnInitialEdge) {
  test_graph::Graph g = test_graph::Initial();
  types::ValueMap data{{"extra", types::Value("kept")}};
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockWait, g.edges[0], data));
  ASSERT_THAT(out.Nodes, SizeIs(3));
  const FlowNode& wait = out.Nodes[2];
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("start", "end", wait.ID));
  EXPECT_THAT(wait.ID, SizeIs(36));
  EXPECT_EQ(wait.Type, "wait");
  EXPECT_EQ(wait.Data.Label, "Wait");
  EXPECT_EQ(wait.Data.Branch, "root");
  EXPECT_EQ(wait.Position, Position{});
  EXPECT_TRUE(wait.ParentID.empty());
  EXPECT_TRUE(wait.Extent.empty());
  types::ValueMap defaults = GetNewNodeConfig(wait.ID, "Wait", kBlockWait);
  EXPECT_EQ(types::Value(*wait.Data.BlockConfig), defaults["blockConfig"]);
  EXPECT_EQ(types::Value(*wait.Data.ExecutionConfig), defaults["executionConfig"]);
  EXPECT_THAT(out.Edges, ElementsAre(MakeStyledEdge("start", wait.ID, EdgeKind::kInsertable),
                                     MakeStyledEdge(wait.ID, "end", EdgeKind::kInsertable)));
  EXPECT_EQ(out.Data, data);
}

TEST(GenerateNodesAndEdgesTest, VariablesGetPrefixedIDsAndOtherBlocksBareUUIDs) {
  test_graph::Graph g = test_graph::Initial();
  GeneratedNodesAndEdges variable = Insert(Request(g, kBlockCreateVariable, g.edges[0]));
  const FlowNode& v = variable.Nodes.back();
  EXPECT_THAT(v.ID, StartsWith("var-"));
  EXPECT_THAT(v.ID, SizeIs(40));
  EXPECT_EQ(v.Data.BlockConfig->at("id"), types::Value(v.ID));
  EXPECT_THAT(Insert(Request(g, kBlockClick, g.edges[0])).Nodes.back().ID, SizeIs(36));
}

TEST(GenerateNodesAndEdgesTest, UnknownTypeAndMissingIntersectionEdgeAreNotRefused) {
  test_graph::Graph g = test_graph::Initial();
  GeneratedNodesAndEdges out = Insert(Request(g, "mystery", Edge("start", "end")));
  EXPECT_TRUE(out.Nodes.back().Data.Label.empty());
  EXPECT_EQ(out.Nodes.back().Data.BlockConfig, BlockConfig{});
  EXPECT_THAT(IDs(out.Edges),
              ElementsAre("start-end", "estart-" + out.Nodes.back().ID, "e" + out.Nodes.back().ID + "-end"));
}

TEST(GenerateNodesAndEdgesTest, GenericBlockInsideLoopJoinsTheLoop) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockWait, EdgeOf(g, "eloop-start-click")));
  const FlowNode& wait = out.Nodes.back();
  EXPECT_EQ(wait.ParentID, "loop");
  EXPECT_EQ(wait.Extent, "parent");
  EXPECT_EQ(wait.Data.Branch, "root");
  ASSERT_THAT(out.Edges, SizeIs(g.edges.size() + 1));
  for (size_t i = out.Edges.size() - 2; i < out.Edges.size(); ++i) {
    EXPECT_EQ(out.Edges[i].ZIndex, 1001);
    EXPECT_EQ(out.Edges[i].Data, EdgeData{"loop"});
  }
  EXPECT_EQ(NodeOf(out.Nodes, "loop").Data.ChildCount, 3);
}

TEST(GenerateNodesAndEdgesTest, ConditionalAtTopLevel) {
  test_graph::Graph g = test_graph::Initial();
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockConditionalStart, g.edges[0]));
  ASSERT_THAT(out.Nodes, SizeIs(6));
  const FlowNode& head = out.Nodes[2];
  const FlowNode& rule = out.Nodes[3];
  const FlowNode& def = out.Nodes[4];
  const FlowNode& join = out.Nodes[5];
  EXPECT_EQ(head.Type, "conditional_start");
  EXPECT_EQ(head.Data.Label, "Conditional Start");
  EXPECT_EQ(head.Data.Branch, "root");
  EXPECT_EQ(rule.Type, "condition");
  EXPECT_EQ(rule.Data.Label, "Rule #1");
  EXPECT_EQ(types::Value(*rule.Data.BlockConfig), GetNewNodeConfig(rule.ID, "Rule #1", kBlockCondition)["blockConfig"]);
  EXPECT_EQ(def.Type, "default_condition");
  EXPECT_EQ(def.Data.Label, "Default Rule");
  EXPECT_EQ(join.Type, "conditional_end");
  EXPECT_EQ(join.ID, head.ID + "-end");
  EXPECT_EQ(join.Data.Label, "Conditional End");
  EXPECT_EQ(join.Data.Branch, "root");
  for (const FlowNode* branch_head : {&rule, &def}) {
    EXPECT_THAT(branch_head->Data.Branch, StartsWith("root-"));
    EXPECT_THAT(branch_head->Data.Branch, SizeIs(9));
  }
  EXPECT_NE(rule.Data.Branch, def.Data.Branch);
  EXPECT_THAT(out.Edges, ElementsAre(MakeStyledEdge("start", head.ID, EdgeKind::kInsertable),
                                     MakeStyledEdge(head.ID, rule.ID, EdgeKind::kPlain),
                                     MakeStyledEdge(head.ID, def.ID, EdgeKind::kPlain),
                                     MakeStyledEdge(rule.ID, join.ID, EdgeKind::kInsertable),
                                     MakeStyledEdge(def.ID, join.ID, EdgeKind::kInsertable),
                                     MakeStyledEdge(join.ID, "end", EdgeKind::kInsertable)));
  EXPECT_EQ(out.Edges[1].Type, "");
}

TEST(GenerateNodesAndEdgesTest, ConditionalInsideLoopMarksAllItsNodesAndEdges) {
  test_graph::Graph g = Fixture();
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockConditionalStart, EdgeOf(g, "eclick-loop-end")));
  ASSERT_THAT(out.Nodes, SizeIs(g.nodes.size() + 4));
  for (size_t i = g.nodes.size(); i < out.Nodes.size(); ++i) {
    EXPECT_EQ(out.Nodes[i].ParentID, "loop") << out.Nodes[i].Type;
    EXPECT_EQ(out.Nodes[i].Extent, "parent");
  }
  ASSERT_THAT(out.Edges, SizeIs(g.edges.size() - 1 + 6));
  for (size_t i = g.edges.size() - 1; i < out.Edges.size(); ++i) {
    EXPECT_EQ(out.Edges[i].ZIndex, 1001) << out.Edges[i].ID;
    EXPECT_EQ(out.Edges[i].Data, EdgeData{"loop"}) << out.Edges[i].ID;
  }
}

struct LoopCount {
  std::string name;
  std::string child_count_json;  // the loop's "childCount" member, or empty
};

void PrintTo(const LoopCount& c, std::ostream* os) { *os << c.name; }

class ConditionalInLoopCountTest : public ::testing::TestWithParam<LoopCount> {};

TEST_P(ConditionalInLoopCountTest, FirstMakesFiveSecondMakesEight) {
  const std::string count = GetParam().child_count_json;
  const std::string json = R"({"nodes":[
      {"id":"L","type":"loop","position":{"x":0,"y":0},"data":{"label":"Loop")" +
                           (count.empty() ? "" : R"(,"childCount":)" + count) + R"(}},
      {"id":"L-start","type":"loop_start","position":{"x":0,"y":0},"data":{},"parentId":"L","extent":"parent"},
      {"id":"L-end","type":"loop_end","position":{"x":0,"y":0},"data":{},"parentId":"L","extent":"parent"}],
    "edges":[{"id":"eL-start-L-end","source":"L-start","target":"L-end","markerEnd":{"type":"","color":""},
              "style":{"stroke":""}}]})";
  auto graph = DecodeJson<GeneratedNodesAndEdges>(json);
  ASSERT_TRUE(graph.has_value()) << graph.error().What();
  test_graph::Graph g{graph->Nodes, graph->Edges};
  NodeGeneratorParams first = Request(g, kBlockConditionalStart, g.edges[0]);
  GeneratedNodesAndEdges once = Insert(first);
  EXPECT_EQ(once.Nodes[0].Data.ChildCount, 5);
  EXPECT_EQ(first.CurrentNodes[0].Data.ChildCount, g.nodes[0].Data.ChildCount);  // the request is left alone

  test_graph::Graph g2{once.Nodes, once.Edges};
  GeneratedNodesAndEdges twice = Insert(Request(g2, kBlockConditionalStart, g2.edges.back()));
  EXPECT_EQ(twice.Nodes[0].Data.ChildCount, 8);
}

INSTANTIATE_TEST_SUITE_P(Counts, ConditionalInLoopCountTest,
                         ::testing::Values(LoopCount{"Absent", ""}, LoopCount{"Zero", "0"}, LoopCount{"Negative", "-1"},
                                           LoopCount{"Two", "2"}),
                         [](const auto& info) { return info.param.name; });

TEST(GenerateNodesAndEdgesTest, LoopGroup) {
  test_graph::Graph g = test_graph::Initial();
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockLoop, g.edges[0]));
  ASSERT_THAT(out.Nodes, SizeIs(5));
  const FlowNode& loop = out.Nodes[2];
  EXPECT_THAT(IDs(out.Nodes), ElementsAre("start", "end", loop.ID, loop.ID + "-start", loop.ID + "-end"));
  EXPECT_EQ(loop.Data.Label, "Loop");
  EXPECT_EQ(loop.Data.ChildCount, 2);
  EXPECT_TRUE(loop.ParentID.empty());
  EXPECT_EQ(types::Value(*loop.Data.ExecutionConfig), GetNewNodeConfig(loop.ID, "Loop", kBlockLoop)["executionConfig"]);
  EXPECT_EQ(out.Nodes[3].Data.Label, "Loop Start");
  EXPECT_EQ(out.Nodes[4].Data.Label, "Loop End");
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(out.Nodes[i].ParentID, loop.ID);
    EXPECT_EQ(out.Nodes[i].Extent, "parent");
    EXPECT_EQ(out.Nodes[i].Data.Branch, "root");
  }
  FlowEdge inside = MakeStyledEdge(loop.ID + "-start", loop.ID + "-end", EdgeKind::kInsertable, loop.ID);
  EXPECT_THAT(out.Edges, ElementsAre(MakeStyledEdge("start", loop.ID, EdgeKind::kInsertable), inside,
                                     MakeStyledEdge(loop.ID, "end", EdgeKind::kInsertable)));
}

struct Subroutine {
  std::string name;
  types::Value id;
  std::optional<types::Value> stored;  // the expected "subroutineId"
};

void PrintTo(const Subroutine& s, std::ostream* os) { *os << s.name; }

class SubroutineReferenceTest : public ::testing::TestWithParam<Subroutine> {};

TEST_P(SubroutineReferenceTest, StoresTheIDOrNothing) {
  test_graph::Graph g = test_graph::Initial();
  types::ValueMap sub{{"id", GetParam().id}, {"name", types::Value("Collect rewards")}};
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockSubroutine, g.edges[0], {{"subRoutine", types::Value(sub)}}));
  const FlowNode& node = out.Nodes.back();
  EXPECT_EQ(node.Data.Label, "Collect rewards");
  const BlockConfig& config = *node.Data.BlockConfig;
  if (!GetParam().stored) {
    EXPECT_TRUE(config.empty());
    return;
  }
  ASSERT_TRUE(config.contains("subroutineId"));
  EXPECT_EQ(config.at("subroutineId"), *GetParam().stored);
  EXPECT_EQ(config.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SubroutineReferenceTest,
    ::testing::Values(Subroutine{"Whole", types::Value(12.0), types::Value(12)},
                      Subroutine{"FractionDropped", types::Value(12.9), types::Value(12)},
                      Subroutine{"Integer", types::Value(7), types::Value(7)},
                      Subroutine{"Text", types::Value("12"), types::Value("12")},
                      Subroutine{"Negative", types::Value(-1.0), std::nullopt},
                      Subroutine{"NegativeFraction", types::Value(-0.5), std::nullopt},
                      Subroutine{"NegativeInteger", types::Value(-3), std::nullopt},
                      Subroutine{"NaN", types::Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
                      Subroutine{"Infinity", types::Value(std::numeric_limits<double>::infinity()), std::nullopt},
                      Subroutine{"TooLarge", types::Value(1e30), std::nullopt},
                      Subroutine{"Bool", types::Value(true), std::nullopt},
                      Subroutine{"Null", types::Value(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(GenerateNodesAndEdgesTest, SubroutineNameThatIsNotTextKeepsDisplayName) {
  test_graph::Graph g = test_graph::Initial();
  types::ValueMap sub{{"name", types::Value(5.0)}};
  GeneratedNodesAndEdges out = Insert(Request(g, kBlockSubroutine, g.edges[0], {{"subRoutine", types::Value(sub)}}));
  EXPECT_EQ(out.Nodes.back().Data.Label, "Subroutine");
  EXPECT_TRUE(out.Nodes.back().Data.BlockConfig->empty());
}

class MissingSourceTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(MissingSourceTest, FailsAndLogsBothLines) {
  const auto& [type, generator] = GetParam();
  test_graph::Graph g = Fixture();
  auto writer = std::make_shared<RecordingWriter>();
  internal::utils::Logger logger({writer}, internal::utils::Level::kDebug);
  NodeGeneratorParams params = Request(g, type, Edge("ghost", "end"));
  auto result = GenerateNodesAndEdges(params, logger);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), "source node could not be found");
  const auto records = writer->Records();
  ASSERT_THAT(records, SizeIs(2));
  const std::string params_json = EncodeJson(params);
  const auto& first = records[0];
  EXPECT_EQ(first.level, internal::utils::Level::kError);
  EXPECT_EQ(first.message, "Error getting edge source node");
  EXPECT_EQ(first.Field("function"), generator);
  EXPECT_EQ(first.Field("error"), "source node could not be found");
  EXPECT_EQ(first.Field("params"), params_json);
  const auto& second = records[1];
  EXPECT_EQ(second.level, internal::utils::Level::kError);
  EXPECT_EQ(second.message, "Error generating nodes and edges");
  EXPECT_EQ(second.Field("function"), "GenerateNodesAndEdges");
  EXPECT_EQ(second.Field("error"), "source node could not be found");
  EXPECT_EQ(second.Field("params"), params_json);
}

INSTANTIATE_TEST_SUITE_P(Generators, MissingSourceTest,
                         ::testing::Values(std::pair{"wait", "generateGenericNode"},
                                           std::pair{"create_variable", "generateGenericNode"},
                                           std::pair{"conditional_start", "generateConditionalNode"},
                                           std::pair{"loop", "generateLoopNode"}));

TEST(GenerateMacroInputNodeTest, ThirdInputGoesFirst) {
  test_graph::Graph g = Fixture();
  auto result = GenerateMacroInputNode(g.nodes, g.edges);
  ASSERT_TRUE(result.has_value()) << result.error().What();
  ExpectNoDanglingEdges(*result);
  ASSERT_THAT(result->Nodes, SizeIs(g.nodes.size() + 1));
  const FlowNode& input = result->Nodes[0];
  EXPECT_THAT(input.ID, StartsWith("input-"));
  EXPECT_THAT(input.ID, SizeIs(42));
  EXPECT_EQ(input.Type, "create_input");
  EXPECT_EQ(input.Data.Label, "Input 3");
  EXPECT_EQ(input.Data.Branch, "root");
  EXPECT_TRUE(input.ParentID.empty());
  EXPECT_EQ(input.Data.ExecutionConfig, ExecutionConfig{});
  ASSERT_TRUE(input.Data.BlockConfig.has_value());
  ASSERT_EQ(input.Data.BlockConfig->size(), 1u);
  const types::ValueList* properties = input.Data.BlockConfig->at("properties").AsList();
  ASSERT_NE(properties, nullptr);
  ASSERT_THAT(*properties, SizeIs(1));
  const types::ValueMap& property = *(*properties)[0].AsMap();
  EXPECT_THAT(*property.at("id").AsString(), SizeIs(36));
  EXPECT_EQ(property.at("name"), types::Value("value"));
  EXPECT_EQ(property.at("type"), types::Value("number"));
  EXPECT_EQ(property.at("defaultValue"), types::Value(1));
  EXPECT_EQ(result->Edges[0], MakeStyledEdge(input.ID, "start", EdgeKind::kInsertable));
  EXPECT_EQ(std::vector<FlowEdge>(result->Edges.begin() + 1, result->Edges.end()), g.edges);
  EXPECT_EQ(std::vector<FlowNode>(result->Nodes.begin() + 1, result->Nodes.end()), g.nodes);
  EXPECT_TRUE(result->Data.empty());
}

TEST(GenerateMacroInputNodeTest, FirstInputIsNumberOne) {
  test_graph::Graph g = test_graph::Initial();
  auto result = GenerateMacroInputNode(g.nodes, g.edges);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->Nodes[0].Data.Label, "Input 1");
}

TEST(GenerateMacroInputNodeTest, NeedsAStartNode) {
  test_graph::Graph g = test_graph::Initial();
  g.nodes.erase(g.nodes.begin());
  auto result = GenerateMacroInputNode(g.nodes, g.edges);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().What(), "start node not found");
}

}  // namespace
}  // namespace blocks

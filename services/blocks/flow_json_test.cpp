#include "services/blocks/flow_json.h"

#include <gtest/gtest.h>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/test_maps.h"

namespace blocks {
namespace {

using test_maps::Canonical;
using test_maps::CanonicalJson;

TEST(FlowEdgeJsonTest, EmptyEdgeKeepsMarkerAndStyle) {
  FlowEdge edge;
  edge.ID = "e1";
  EXPECT_EQ(EncodeJson(edge),
            R"({"id":"e1","source":"","target":"","markerEnd":{"type":"","color":""},"style":{"stroke":""}})");
}

TEST(FlowEdgeJsonTest, StyledEdges) {
  EXPECT_EQ(EncodeJson(MakeStyledEdge("a", "b", EdgeKind::kInsertable)),
            R"({"id":"ea-b","source":"a","target":"b","type":"edge-with-button",)"
            R"("markerEnd":{"type":"arrowclosed","color":"#9d3cff"},"className":"stroke-primary-600",)"
            R"("style":{"stroke":"#9d3cff"}})");
  EXPECT_EQ(EncodeJson(MakeStyledEdge("h", "c", EdgeKind::kPlain, "loop1")),
            R"({"id":"eh-c","source":"h","target":"c",)"
            R"("markerEnd":{"type":"arrowclosed","color":"#9d3cff"},"className":"stroke-primary-600",)"
            R"("style":{"stroke":"#9d3cff"},"zIndex":1001,"data":{"loopId":"loop1"}})");
}

TEST(FlowEdgeJsonTest, PresentDataWithoutLoopIsAnEmptyObject) {
  FlowEdge edge;
  edge.Data = EdgeData{};
  EXPECT_NE(EncodeJson(edge).find(R"("data":{})"), std::string::npos);
}

TEST(FlowNodeJsonTest, EmptyMembersAreOmitted) {
  FlowNode node;
  node.ID = "n1";
  node.Type = "wait";
  EXPECT_EQ(EncodeJson(node), R"({"id":"n1","type":"wait","position":{"x":0,"y":0},"data":{}})");
}

TEST(FlowNodeJsonTest, FullNode) {
  FlowNode node;
  node.ID = "n1";
  node.Type = "loop";
  node.Position = {12.5, 40};
  node.Data.Label = "Loop";
  node.Data.CalculatedWidth = 200;
  node.Data.CalculatedHeight = 80.25;
  node.Data.BlockConfig = BlockConfig{{"delay", types::Value(1000.0)}, {"ratio", types::Value(0.5)}};
  node.Data.ExecutionConfig = ExecutionConfig{};
  node.Data.Branch = "root-Ab12";
  node.Data.ChildCount = 2;
  node.ParentID = "p";
  node.Extent = std::string(kExtentParent);
  EXPECT_EQ(EncodeJson(node),
            R"({"id":"n1","type":"loop","position":{"x":12.5,"y":40},"data":{"label":"Loop",)"
            R"("_calculatedWidth":200,"_calculatedHeight":80.25,"blockConfig":{"delay":1000,"ratio":0.5},)"
            R"("executionConfig":{},"branch":"root-Ab12","childCount":2},"parentId":"p","extent":"parent"})");
}

TEST(FlowNodeJsonTest, DecodeDropsUnknownKeysAndReadsNumbersAsFloats) {
  auto node = DecodeJson<FlowNode>(
      R"({"id":"n1","type":"click","selected":true,"measured":{"width":3},"position":{"x":1,"y":2},)"
      R"("data":{"label":"Click","blockConfig":{"delay":1000,"x":{"value":5}},"extra":1},"parentId":"p"})");
  ASSERT_TRUE(node.has_value()) << node.error().What();
  EXPECT_EQ(node->ID, "n1");
  EXPECT_EQ(node->Position, (Position{1, 2}));
  EXPECT_EQ(node->ParentID, "p");
  ASSERT_TRUE(node->Data.BlockConfig.has_value());
  EXPECT_FALSE(node->Data.ExecutionConfig.has_value());
  const types::Value& delay = node->Data.BlockConfig->at("delay");
  EXPECT_TRUE(delay.IsFloat());
  // And back out as an integer, so the integer fields can read it again.
  EXPECT_EQ(EncodeJson(*node), R"({"id":"n1","type":"click","position":{"x":1,"y":2},"data":{"label":"Click",)"
                               R"("blockConfig":{"delay":1000,"x":{"value":5}}},"parentId":"p"})");
}

TEST(FlowNodeJsonTest, NullMapIsAbsentAndEmptyMapPresent) {
  auto node = DecodeJson<FlowNode>(R"({"id":"n","data":{"blockConfig":null,"executionConfig":{}}})");
  ASSERT_TRUE(node.has_value());
  EXPECT_FALSE(node->Data.BlockConfig.has_value());
  ASSERT_TRUE(node->Data.ExecutionConfig.has_value());
  EXPECT_TRUE(node->Data.ExecutionConfig->empty());
}

TEST(FlowJsonTest, WrongKindsFail) {
  EXPECT_FALSE(DecodeJson<FlowNode>(R"({"data":{"childCount":1.5}})").has_value());
  EXPECT_FALSE(DecodeJson<FlowNode>(R"({"data":{"blockConfig":"x"}})").has_value());
  EXPECT_FALSE(DecodeJson<FlowNode>(R"({"id":5})").has_value());
  EXPECT_FALSE(DecodeJson<GeneratedNodesAndEdges>(R"({"nodes":"x"})").has_value());
  EXPECT_FALSE(DecodeJson<FlowEdge>(R"({"zIndex":"1"})").has_value());
}

TEST(FlowJsonTest, GraphRoundTrip) {
  GeneratedNodesAndEdges graph;
  FlowNode start;
  start.ID = "start";
  start.Type = "start";
  start.Data.Label = "Start";
  start.Data.Branch = "root";
  graph.Nodes.push_back(start);
  graph.Edges.push_back(MakeStyledEdge("start", "end", EdgeKind::kInsertable, "L"));
  graph.Data = types::ValueMap{{"subRoutine", types::Value(types::ValueMap{{"id", types::Value(12.0)}})}};
  std::string text = EncodeJson(graph);
  auto back = DecodeJson<GeneratedNodesAndEdges>(text);
  ASSERT_TRUE(back.has_value()) << back.error().What();
  EXPECT_EQ(*back, graph);
  EXPECT_EQ(EncodeJson(*back), text);

  GeneratedNodesAndEdges empty;
  EXPECT_EQ(EncodeJson(empty), R"({"nodes":[],"edges":[]})");
}

TEST(FlowJsonTest, NodeGeneratorParamsAndRules) {
  auto params =
      DecodeJson<NodeGeneratorParams>(R"({"type":"subroutine","currentNodes":[{"id":"start"}],"currentEdges":null,)"
                                      R"("intersectionEdge":{"id":"start-end","source":"start","target":"end"},)"
                                      R"("data":{"subRoutine":{"id":12,"name":"Sub"}}})");
  ASSERT_TRUE(params.has_value()) << params.error().What();
  EXPECT_EQ(params->Type, "subroutine");
  ASSERT_EQ(params->CurrentNodes.size(), 1u);
  EXPECT_TRUE(params->CurrentEdges.empty());
  EXPECT_EQ(params->IntersectionEdge.Source, "start");
  EXPECT_EQ(Canonical(types::Value(params->Data)), CanonicalJson(R"({"subRoutine":{"id":12,"name":"Sub"}})"));

  NodeGeneratorParams bare;
  EXPECT_EQ(EncodeJson(bare).find("\"data\""), std::string::npos);

  auto rule = DecodeJson<ConditionalRule>(R"({"ID":"r1","data":{"Label":"Rule #2"}})");
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->ID, "r1");
  EXPECT_EQ(rule->Data.Label, "Rule #2");
  EXPECT_EQ(EncodeJson(*rule), R"({"id":"r1","data":{"label":"Rule #2"}})");
}

TEST(BlockTypeTest, DisplayNames) {
  EXPECT_EQ(kBlockTypes.size(), 27u);
  EXPECT_EQ(DisplayName("create_input"), "Input");
  EXPECT_EQ(DisplayName("loop_continue"), "Start Loop Over");
  EXPECT_EQ(DisplayName("find_object"), "Find Object Action");
  EXPECT_EQ(DisplayName("log"), "Log");
  EXPECT_EQ(DisplayName("unknown_block"), "");
  EXPECT_EQ(DisplayName(""), "");
}

}  // namespace
}  // namespace blocks

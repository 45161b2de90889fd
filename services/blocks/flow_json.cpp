#include "services/blocks/flow_json.h"

#include <utility>

#include "pkg/types/value_json.h"

namespace blocks {

namespace {

using base::Ok;
using base::Status;
using base::json::Node;
using base::json::RecordReader;
using Json = nlohmann::ordered_json;

// Integral floats as JSON integers (0, not 0.0), like every number we write.
Json FloatJson(double value) { return types::ValueToOrderedJson(types::Value(value)); }

Json MapJson(const types::ValueMap& map) { return types::ValueToOrderedJson(types::Value(map)); }

Status ReadFreeMap(const Node& node, std::string_view what, types::ValueMap* out) {
  if (node.kind != Node::Kind::kObject) return base::Fail(base::json::MismatchError(node, what, "object"));
  types::Value value = types::ValueFromJson(node);
  *out = *value.AsMap();
  return Ok();
}

// Null leaves the reference absent; an object, even {}, makes it present.
Status ReadOptionalMap(const Node& node, std::string_view what, std::optional<types::ValueMap>* out) {
  if (node.IsNull()) {
    out->reset();
    return Ok();
  }
  types::ValueMap map;
  auto status = ReadFreeMap(node, what, &map);
  if (!status) return status;
  *out = std::move(map);
  return Ok();
}

// Null gives an empty map.
Status ReadDataMap(const Node& node, std::string_view what, types::ValueMap* out) {
  out->clear();
  if (node.IsNull()) return Ok();
  return ReadFreeMap(node, what, out);
}

}  // namespace

Json ToJson(const Position& position) {
  Json j = Json::object();
  j["x"] = FloatJson(position.X);
  j["y"] = FloatJson(position.Y);
  return j;
}

Json ToJson(const FlowNodeData& data) {
  Json j = Json::object();
  if (!data.Label.empty()) j["label"] = data.Label;
  if (data.CalculatedWidth != 0) j["_calculatedWidth"] = FloatJson(data.CalculatedWidth);
  if (data.CalculatedHeight != 0) j["_calculatedHeight"] = FloatJson(data.CalculatedHeight);
  if (data.BlockConfig) j["blockConfig"] = MapJson(*data.BlockConfig);
  if (data.ExecutionConfig) j["executionConfig"] = MapJson(*data.ExecutionConfig);
  if (!data.Branch.empty()) j["branch"] = data.Branch;
  if (data.ChildCount != 0) j["childCount"] = data.ChildCount;
  return j;
}

Json ToJson(const FlowNode& node) {
  Json j = Json::object();
  j["id"] = node.ID;
  j["type"] = node.Type;
  j["position"] = ToJson(node.Position);
  j["data"] = ToJson(node.Data);
  if (!node.ParentID.empty()) j["parentId"] = node.ParentID;
  if (!node.Extent.empty()) j["extent"] = node.Extent;
  return j;
}

Json ToJson(const MarkerEnd& marker) {
  Json j = Json::object();
  j["type"] = marker.Type;
  j["color"] = marker.Color;
  return j;
}

Json ToJson(const EdgeStyle& style) {
  Json j = Json::object();
  j["stroke"] = style.Stroke;
  return j;
}

Json ToJson(const EdgeData& data) {
  Json j = Json::object();
  if (!data.LoopID.empty()) j["loopId"] = data.LoopID;
  return j;
}

Json ToJson(const FlowEdge& edge) {
  Json j = Json::object();
  j["id"] = edge.ID;
  j["source"] = edge.Source;
  j["target"] = edge.Target;
  if (!edge.Type.empty()) j["type"] = edge.Type;
  j["markerEnd"] = ToJson(edge.MarkerEnd);
  if (!edge.ClassName.empty()) j["className"] = edge.ClassName;
  j["style"] = ToJson(edge.Style);
  if (edge.ZIndex != 0) j["zIndex"] = edge.ZIndex;
  if (edge.Data) j["data"] = ToJson(*edge.Data);
  return j;
}

Json ToJson(const ConditionalRule& rule) {
  Json data = Json::object();
  data["label"] = rule.Data.Label;
  Json j = Json::object();
  j["id"] = rule.ID;
  j["data"] = std::move(data);
  return j;
}

Json ToJson(const std::vector<FlowNode>& nodes) {
  Json j = Json::array();
  for (const auto& node : nodes) j.push_back(ToJson(node));
  return j;
}

Json ToJson(const std::vector<FlowEdge>& edges) {
  Json j = Json::array();
  for (const auto& edge : edges) j.push_back(ToJson(edge));
  return j;
}

Json ToJson(const NodeGeneratorParams& params) {
  Json j = Json::object();
  j["type"] = params.Type;
  j["currentNodes"] = ToJson(params.CurrentNodes);
  j["currentEdges"] = ToJson(params.CurrentEdges);
  j["intersectionEdge"] = ToJson(params.IntersectionEdge);
  if (!params.Data.empty()) j["data"] = MapJson(params.Data);
  return j;
}

Json ToJson(const GeneratedNodesAndEdges& graph) {
  Json j = Json::object();
  j["nodes"] = ToJson(graph.Nodes);
  j["edges"] = ToJson(graph.Edges);
  if (!graph.Data.empty()) j["data"] = MapJson(graph.Data);
  return j;
}

Status ReadJson(const Node& node, Position* out) {
  return RecordReader("Position").Float("x", &out->X).Float("y", &out->Y).Read(node);
}

Status ReadJson(const Node& node, FlowNodeData* out) {
  return RecordReader("FlowNodeData")
      .Text("label", &out->Label)
      .Float("_calculatedWidth", &out->CalculatedWidth)
      .Float("_calculatedHeight", &out->CalculatedHeight)
      .Custom(
          "blockConfig",
          [out](const Node& value) { return ReadOptionalMap(value, "FlowNodeData.blockConfig", &out->BlockConfig); })
      .Custom("executionConfig",
              [out](const Node& value) {
                return ReadOptionalMap(value, "FlowNodeData.executionConfig", &out->ExecutionConfig);
              })
      .Text("branch", &out->Branch)
      .Int("childCount", &out->ChildCount)
      .Read(node);
}

Status ReadJson(const Node& node, FlowNode* out) {
  return RecordReader("FlowNode")
      .Text("id", &out->ID)
      .Text("type", &out->Type)
      .Custom("position", [out](const Node& value) { return ReadJson(value, &out->Position); })
      .Custom("data", [out](const Node& value) { return ReadJson(value, &out->Data); })
      .Text("parentId", &out->ParentID)
      .Text("extent", &out->Extent)
      .Read(node);
}

Status ReadJson(const Node& node, MarkerEnd* out) {
  return RecordReader("MarkerEnd").Text("type", &out->Type).Text("color", &out->Color).Read(node);
}

Status ReadJson(const Node& node, EdgeStyle* out) {
  return RecordReader("EdgeStyle").Text("stroke", &out->Stroke).Read(node);
}

Status ReadJson(const Node& node, EdgeData* out) {
  return RecordReader("EdgeData").Text("loopId", &out->LoopID).Read(node);
}

Status ReadJson(const Node& node, FlowEdge* out) {
  return RecordReader("FlowEdge")
      .Text("id", &out->ID)
      .Text("source", &out->Source)
      .Text("target", &out->Target)
      .Text("type", &out->Type)
      .Custom("markerEnd", [out](const Node& value) { return ReadJson(value, &out->MarkerEnd); })
      .Text("className", &out->ClassName)
      .Custom("style", [out](const Node& value) { return ReadJson(value, &out->Style); })
      .Int("zIndex", &out->ZIndex)
      .Custom("data",
              [out](const Node& value) -> Status {
                if (value.IsNull()) {
                  out->Data.reset();
                  return Ok();
                }
                if (!out->Data) out->Data.emplace();
                return ReadJson(value, &*out->Data);
              })
      .Read(node);
}

Status ReadJson(const Node& node, ConditionalRule* out) {
  return RecordReader("ConditionalRule")
      .Text("id", &out->ID)
      .Custom("data",
              [out](const Node& value) {
                return RecordReader("ConditionalRule.data").Text("label", &out->Data.Label).Read(value);
              })
      .Read(node);
}

Status ReadJson(const Node& node, std::vector<FlowNode>* out) {
  return base::json::ReadList(node, "nodes", out,
                              [](const Node& item, FlowNode* node) { return ReadJson(item, node); });
}

Status ReadJson(const Node& node, std::vector<FlowEdge>* out) {
  return base::json::ReadList(node, "edges", out,
                              [](const Node& item, FlowEdge* edge) { return ReadJson(item, edge); });
}

Status ReadJson(const Node& node, NodeGeneratorParams* out) {
  return RecordReader("NodeGeneratorParams")
      .Text("type", &out->Type)
      .Custom("currentNodes", [out](const Node& value) { return ReadJson(value, &out->CurrentNodes); })
      .Custom("currentEdges", [out](const Node& value) { return ReadJson(value, &out->CurrentEdges); })
      .Custom("intersectionEdge", [out](const Node& value) { return ReadJson(value, &out->IntersectionEdge); })
      .Custom("data", [out](const Node& value) { return ReadDataMap(value, "NodeGeneratorParams.data", &out->Data); })
      .Read(node);
}

Status ReadJson(const Node& node, GeneratedNodesAndEdges* out) {
  return RecordReader("GeneratedNodesAndEdges")
      .Custom("nodes", [out](const Node& value) { return ReadJson(value, &out->Nodes); })
      .Custom("edges", [out](const Node& value) { return ReadJson(value, &out->Edges); })
      .Custom("data",
              [out](const Node& value) { return ReadDataMap(value, "GeneratedNodesAndEdges.data", &out->Data); })
      .Read(node);
}

}  // namespace blocks

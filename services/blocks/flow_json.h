// JSON of the flow graph records. Writing follows the canvas's schema (keys,
// omitted empty members, {} for an empty map that is present); reading uses
// the lenient reader, so keys the records do not name are dropped, and
// numbers inside the free-form maps become floats.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json.h"
#include "services/blocks/flow.h"

namespace blocks {

nlohmann::ordered_json ToJson(const Position& position);
nlohmann::ordered_json ToJson(const FlowNodeData& data);
nlohmann::ordered_json ToJson(const FlowNode& node);
nlohmann::ordered_json ToJson(const MarkerEnd& marker);
nlohmann::ordered_json ToJson(const EdgeStyle& style);
nlohmann::ordered_json ToJson(const EdgeData& data);
nlohmann::ordered_json ToJson(const FlowEdge& edge);
nlohmann::ordered_json ToJson(const ConditionalRule& rule);
nlohmann::ordered_json ToJson(const NodeGeneratorParams& params);
nlohmann::ordered_json ToJson(const GeneratedNodesAndEdges& graph);
nlohmann::ordered_json ToJson(const std::vector<FlowNode>& nodes);
nlohmann::ordered_json ToJson(const std::vector<FlowEdge>& edges);

// Each reads onto `out` (members missing from the object keep their value).
base::Status ReadJson(const base::json::Node& node, Position* out);
base::Status ReadJson(const base::json::Node& node, FlowNodeData* out);
base::Status ReadJson(const base::json::Node& node, FlowNode* out);
base::Status ReadJson(const base::json::Node& node, MarkerEnd* out);
base::Status ReadJson(const base::json::Node& node, EdgeStyle* out);
base::Status ReadJson(const base::json::Node& node, EdgeData* out);
base::Status ReadJson(const base::json::Node& node, FlowEdge* out);
base::Status ReadJson(const base::json::Node& node, ConditionalRule* out);
base::Status ReadJson(const base::json::Node& node, NodeGeneratorParams* out);
base::Status ReadJson(const base::json::Node& node, GeneratedNodesAndEdges* out);
// A list replaces `out`; null gives an empty list.
base::Status ReadJson(const base::json::Node& node, std::vector<FlowNode>* out);
base::Status ReadJson(const base::json::Node& node, std::vector<FlowEdge>* out);

template <typename T>
std::string EncodeJson(const T& value) {
  return ToJson(value).dump();
}

// Parses `text` and reads it into a fresh T.
template <typename T>
base::Result<T> DecodeJson(std::string_view text) {
  auto root = base::json::Parse(text);
  if (!root) return base::Fail(std::move(root.error()));
  T value{};
  auto status = ReadJson(*root, &value);
  if (!status) return base::Fail(std::move(status.error()));
  return value;
}

}  // namespace blocks

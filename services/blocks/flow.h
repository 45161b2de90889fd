// The flow graph of a macro or subroutine in the block editor canvas's
// schema: nodes (blocks) and directed edges. The same document travels
// between the canvas, the macro editor service and the server unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pkg/types/value.h"
#include "services/blocks/block_type.h"

namespace blocks {

// Loose maps on a node: its editable settings and the command description
// the server translates. Numbers read into them are floats.
using BlockConfig = types::ValueMap;
using ExecutionConfig = types::ValueMap;

struct Position {
  double X = 0;
  double Y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct FlowNodeData {
  std::string Label;
  double CalculatedWidth = 0;   // written by the canvas layout, carried along
  double CalculatedHeight = 0;  // likewise
  // Absent is not the same as empty: an empty present map is written as {}.
  std::optional<blocks::BlockConfig> BlockConfig;
  std::optional<blocks::ExecutionConfig> ExecutionConfig;
  std::string Branch;
  int64_t ChildCount = 0;  // held on loop nodes
  friend bool operator==(const FlowNodeData&, const FlowNodeData&) = default;
};

inline constexpr std::string_view kExtentParent = "parent";

struct FlowNode {
  std::string ID;
  BlockType Type;
  blocks::Position Position;
  FlowNodeData Data;
  std::string ParentID;  // the enclosing loop node; empty outside loops
  std::string Extent;    // kExtentParent exactly when ParentID is set
  friend bool operator==(const FlowNode&, const FlowNode&) = default;
};

struct MarkerEnd {
  std::string Type;
  std::string Color;
  friend bool operator==(const MarkerEnd&, const MarkerEnd&) = default;
};

struct EdgeStyle {
  std::string Stroke;
  friend bool operator==(const EdgeStyle&, const EdgeStyle&) = default;
};

struct EdgeData {
  std::string LoopID;  // the loop node whose group holds the edge
  friend bool operator==(const EdgeData&, const EdgeData&) = default;
};

struct FlowEdge {
  std::string ID;
  std::string Source;
  std::string Target;
  std::string Type;  // kEdgeTypeWithButton, or empty for a conditional head's branch edges
  blocks::MarkerEnd MarkerEnd;
  std::string ClassName;
  EdgeStyle Style;
  int64_t ZIndex = 0;
  std::optional<EdgeData> Data;  // present exactly for edges inside a loop group
  friend bool operator==(const FlowEdge&, const FlowEdge&) = default;
};

struct ConditionalRuleData {
  std::string Label;
  friend bool operator==(const ConditionalRuleData&, const ConditionalRuleData&) = default;
};

// One rule of a conditional as the settings form sends it.
struct ConditionalRule {
  std::string ID;
  ConditionalRuleData Data;
  friend bool operator==(const ConditionalRule&, const ConditionalRule&) = default;
};

// The request of a block insertion.
struct NodeGeneratorParams {
  BlockType Type;
  std::vector<FlowNode> CurrentNodes;
  std::vector<FlowEdge> CurrentEdges;
  FlowEdge IntersectionEdge;  // the edge the block is dropped on
  types::ValueMap Data;       // extra data from the UI ("subRoutine" for subroutine blocks)
  friend bool operator==(const NodeGeneratorParams&, const NodeGeneratorParams&) = default;
};

// The result of every graph edit.
struct GeneratedNodesAndEdges {
  std::vector<FlowNode> Nodes;
  std::vector<FlowEdge> Edges;
  types::ValueMap Data;
  friend bool operator==(const GeneratedNodesAndEdges&, const GeneratedNodesAndEdges&) = default;
};

}  // namespace blocks

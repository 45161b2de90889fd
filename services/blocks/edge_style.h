// The styling every edge made by the flow model carries, and the maker of
// such an edge.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/blocks/flow.h"

namespace blocks {

// The canvas draws an edge of this type with an insert button.
inline constexpr std::string_view kEdgeTypeWithButton = "edge-with-button";
inline constexpr std::string_view kEdgeClassName = "stroke-primary-600";
inline constexpr std::string_view kEdgeStroke = "#9d3cff";
inline constexpr std::string_view kMarkerEndType = "arrowclosed";
inline constexpr std::string_view kMarkerEndColor = "#9d3cff";
// Edges inside a loop group are drawn above the group node.
inline constexpr int64_t kLoopEdgeZIndex = 1001;

// The one arrow head of every created edge.
const MarkerEnd& DefaultMarkerEnd();

enum class EdgeKind {
  kInsertable,  // has the insertion type
  kPlain,       // no type: from a conditional head to its branch heads
};

// "e" + source + "-" + target, with the standard styling. A non-empty
// `loop_id` marks an edge inside that loop's group (z-index and loop id).
FlowEdge MakeStyledEdge(std::string_view source, std::string_view target, EdgeKind kind, std::string_view loop_id = {});

}  // namespace blocks

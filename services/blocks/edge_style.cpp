#include "services/blocks/edge_style.h"

#include <string>

namespace blocks {

const MarkerEnd& DefaultMarkerEnd() {
  static const auto* marker = new MarkerEnd{std::string(kMarkerEndType), std::string(kMarkerEndColor)};
  return *marker;
}

FlowEdge MakeStyledEdge(std::string_view source, std::string_view target, EdgeKind kind, std::string_view loop_id) {
  FlowEdge edge;
  edge.ID = "e" + std::string(source) + "-" + std::string(target);
  edge.Source = source;
  edge.Target = target;
  if (kind == EdgeKind::kInsertable) edge.Type = kEdgeTypeWithButton;
  edge.MarkerEnd = DefaultMarkerEnd();
  edge.ClassName = kEdgeClassName;
  edge.Style.Stroke = kEdgeStroke;
  if (!loop_id.empty()) {
    edge.ZIndex = kLoopEdgeZIndex;
    edge.Data = EdgeData{std::string(loop_id)};
  }
  return edge;
}

}  // namespace blocks

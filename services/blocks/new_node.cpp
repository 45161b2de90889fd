#include "services/blocks/new_node.h"

#include <utility>

#include "services/blocks/new_node_config.h"

namespace blocks {

namespace {

types::ValueMap MapAt(const types::ValueMap& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end() || !it->second.IsMap()) return {};
  return *it->second.AsMap();
}

}  // namespace

FlowNode NewFlowNode(std::string id, std::string_view type, std::string_view label, std::string branch,
                     std::string_view loop_id) {
  types::ValueMap defaults = GetNewNodeConfig(id, label, type);
  FlowNode node;
  node.ID = std::move(id);
  node.Type = type;
  node.Data.Label = label;
  node.Data.BlockConfig = MapAt(defaults, "blockConfig");
  node.Data.ExecutionConfig = MapAt(defaults, "executionConfig");
  node.Data.Branch = std::move(branch);
  if (!loop_id.empty()) {
    node.ParentID = loop_id;
    node.Extent = kExtentParent;
  }
  return node;
}

}  // namespace blocks

#include "services/blocks/update.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "pkg/types/value_format.h"
#include "services/blocks/block_type.h"
#include "services/blocks/config_factory.h"
#include "services/blocks/delete.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/graph.h"
#include "services/blocks/identifiers.h"
#include "services/blocks/new_node.h"

namespace blocks {

namespace {

const types::Value* Find(const types::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return nullptr;
  return &it->second;
}

const types::ValueMap* MapAt(const types::ValueMap& map, std::string_view key) {
  const types::Value* value = Find(map, key);
  return value ? value->AsMap() : nullptr;
}

const std::string* TextAt(const types::ValueMap& map, std::string_view key) {
  const types::Value* value = Find(map, key);
  return value ? value->AsString() : nullptr;
}

// One write per line, so that lines of parallel UI calls do not interleave.
void SayUpdatingConditional(const types::Value* rules) {
  std::string line = fmt::format("updating conditional node {}\n", rules ? *rules : types::Value());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

base::Result<std::vector<ConditionalRule>> ReadRules(const types::Value* value) {
  const types::ValueList* list = value ? value->AsList() : nullptr;
  if (list == nullptr) return base::Fail("invalid rules format");
  std::vector<ConditionalRule> rules;
  for (const types::Value& element : *list) {
    const types::ValueMap* rule = element.AsMap();
    if (rule == nullptr) return base::Fail("invalid rule format");
    const std::string* id = TextAt(*rule, "id");
    if (id == nullptr) return base::Fail("invalid rule id format");
    const types::ValueMap* data = MapAt(*rule, "data");
    if (data == nullptr) return base::Fail("invalid rule data format");
    const std::string* label = TextAt(*data, "label");
    if (label == nullptr) return base::Fail("invalid rule label format");
    rules.push_back(ConditionalRule{*id, ConditionalRuleData{*label}});
  }
  return rules;
}

base::Result<GeneratedNodesAndEdges> UpdateConditionalHead(const FlowNode& node, const types::ValueMap& view_config,
                                                           const std::vector<FlowNode>& nodes,
                                                           const std::vector<FlowEdge>& edges) {
  const std::string* label = TextAt(view_config, "label");
  if (label == nullptr) return base::Fail("invalid label format");
  const types::Value* rules_value = Find(view_config, "rules");
  SayUpdatingConditional(rules_value);
  auto rules = ReadRules(rules_value);
  if (!rules) return base::Fail(std::move(rules.error()));
  return UpdateConditionalNode(node, *label, nodes, edges, *rules);
}

struct CheckedSettings {
  bool valid = true;
  ExecutionConfig execution;
};

// A settings map that does not fit its type's record is stored as invalid:
// with no execution description the block cannot run as saved. Types
// without a record have nothing to check.
CheckedSettings CheckSettings(std::string_view type, const types::ValueMap& settings) {
  if (FindConfigFactory(type) == nullptr) return {};
  auto record = NewBlockConfigFromMap(type, settings);
  if (record == nullptr) return CheckedSettings{false, {}};
  return CheckedSettings{record->Valid(), record->ToExecutionConfig()};
}

base::Result<GeneratedNodesAndEdges> UpdateSettings(const FlowNode& node, const types::ValueMap& view_config,
                                                    const std::vector<FlowNode>& nodes,
                                                    const std::vector<FlowEdge>& edges) {
  types::ValueMap settings = view_config;
  settings["isValid"] = types::Value(true);
  // The variable takes the node id as its name.
  if (node.Type == kBlockCreateVariable) settings["id"] = types::Value(node.ID);
  CheckedSettings checked = CheckSettings(node.Type, settings);
  settings["isValid"] = types::Value(checked.valid);

  const std::string* label = TextAt(settings, "label");
  if (label == nullptr) return base::Fail("invalid label format");
  FlowNode replacement = CloneNode(node);
  replacement.Data.Label = *label;
  settings.erase("label");
  replacement.Data.BlockConfig = std::move(settings);
  replacement.Data.ExecutionConfig = std::move(checked.execution);

  GeneratedNodesAndEdges out{nodes, edges, {}};
  for (FlowNode& current : out.Nodes) {
    if (current.ID != node.ID) continue;
    current = std::move(replacement);
    break;
  }
  return out;
}

}  // namespace

FlowNode CloneNode(const FlowNode& node) {
  // Copying the optional maps makes new maps; the values in them share
  // their payloads, which are immutable.
  FlowNode copy = node;
  return copy;
}

base::Result<GeneratedNodesAndEdges> UpdateNodeConfig(const FlowNode& node, const types::ValueMap& submission,
                                                      const std::vector<FlowNode>& nodes,
                                                      const std::vector<FlowEdge>& edges) {
  const types::ValueMap* view_config = MapAt(submission, "viewConfig");
  if (view_config == nullptr) return base::Fail("invalid viewConfig format");
  if (node.Type == kBlockConditionalStart) return UpdateConditionalHead(node, *view_config, nodes, edges);
  return UpdateSettings(node, *view_config, nodes, edges);
}

base::Result<GeneratedNodesAndEdges> UpdateConditionalNode(const FlowNode& head, std::string_view label,
                                                           const std::vector<FlowNode>& nodes,
                                                           const std::vector<FlowEdge>& edges,
                                                           const std::vector<ConditionalRule>& rules) {
  std::vector<FlowNode> branch_heads = Successors(head.ID, nodes, edges);
  const std::string join_id = head.ID + std::string(kGroupEndSuffix);
  const FlowNode* join = nullptr;
  for (const FlowNode& node : nodes) {
    if (node.ID != join_id || node.Type != kBlockConditionalEnd) continue;
    join = &node;
    break;
  }
  if (join == nullptr) return base::Fail("conditional end node not found");

  // The default branch head is never touched: only rule heads are matched.
  NodeIDSet listed;
  for (const ConditionalRule& rule : rules) listed.insert(rule.ID);
  NodeIDSet rule_heads;
  std::vector<FlowNode> removed;
  for (const FlowNode& branch_head : branch_heads) {
    if (branch_head.Type != kBlockCondition) continue;
    rule_heads.insert(branch_head.ID);
    if (!listed.contains(branch_head.ID)) removed.push_back(branch_head);
  }
  auto kept_label = [&](std::string_view id) -> std::optional<std::string> {
    if (!rule_heads.contains(id)) return std::nullopt;
    for (const ConditionalRule& rule : rules) {
      if (rule.ID == id) return rule.Data.Label;
    }
    return std::nullopt;
  };

  GeneratedNodesAndEdges out{{}, edges, {}};
  for (const FlowNode& node : nodes) {
    if (node.ID == head.ID) {
      FlowNode copy = CloneNode(node);
      copy.Data.Label = label;
      out.Nodes.push_back(std::move(copy));
      continue;
    }
    if (auto new_label = kept_label(node.ID)) {
      FlowNode copy = CloneNode(node);
      copy.Data.Label = std::move(*new_label);
      out.Nodes.push_back(std::move(copy));
      continue;
    }
    out.Nodes.push_back(node);
  }

  for (const FlowNode& rule_head : removed) {
    auto step = deleteConditionalBranch(rule_head, out.Nodes, out.Edges);
    if (!step) return base::Fail(std::move(step.error()));
    out = std::move(*step);
  }

  const std::string& loop_id = head.ParentID;
  if (!loop_id.empty()) {
    for (FlowNode& node : out.Nodes) {
      if (node.ID != loop_id) continue;
      node.Data.ChildCount = node.Data.ChildCount < 1 ? 3 : node.Data.ChildCount + 1;
      break;
    }
  }

  for (const ConditionalRule& rule : rules) {
    if (rule_heads.contains(rule.ID)) continue;
    // The form names a new rule with a placeholder id of its own.
    std::string id = NewUUID();
    out.Nodes.push_back(
        NewFlowNode(id, kBlockCondition, rule.Data.Label, head.Data.Branch + "-" + GenerateBranchID(), loop_id));
    out.Edges.push_back(MakeStyledEdge(head.ID, id, EdgeKind::kPlain, loop_id));
    out.Edges.push_back(MakeStyledEdge(id, join_id, EdgeKind::kInsertable, loop_id));
  }
  return out;
}

}  // namespace blocks

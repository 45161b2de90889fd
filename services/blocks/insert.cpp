#include "services/blocks/insert.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "services/blocks/block_type.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/flow_json.h"
#include "services/blocks/graph.h"
#include "services/blocks/identifiers.h"
#include "services/blocks/new_node.h"

namespace blocks {

namespace {

using internal::utils::Err;
using internal::utils::Logger;

constexpr std::string_view kSubRoutineKey = "subRoutine";
constexpr std::string_view kSubroutineIDKey = "subroutineId";
constexpr std::string_view kConditionalStartLabel = "Conditional Start";
constexpr std::string_view kFirstRuleLabel = "Rule #1";
constexpr std::string_view kDefaultRuleLabel = "Default Rule";
constexpr std::string_view kConditionalEndLabel = "Conditional End";
constexpr std::string_view kLoopLabel = "Loop";
constexpr std::string_view kLoopStartLabel = "Loop Start";
constexpr std::string_view kLoopEndLabel = "Loop End";
constexpr std::string_view kInputLabel = "Input";
constexpr int64_t kNewLoopChildCount = 2;

const types::ValueMap* MapAt(const types::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return nullptr;
  return it->second.AsMap();
}

base::Result<FlowNode> FindSourceNode(const NodeGeneratorParams& request, const Logger& log) {
  if (const FlowNode* source = FindNode(request.IntersectionEdge.Source, request.CurrentNodes)) return *source;
  base::Error error("source node could not be found");
  log.Error("Error getting edge source node", {Err(error), {"params", EncodeJson(request)}});
  return base::Fail(std::move(error));
}

// The subroutine a block calls, as the UI names it: a text as it is, a
// number as an unsigned integer without its fraction. A number that our
// integers cannot hold as unsigned (negative, NaN, 2^63 or more) names
// nothing rather than converting into an arbitrary value.
std::optional<types::Value> SubroutineID(const types::Value& id) {
  if (const std::string* text = id.AsString()) return types::Value(*text);
  if (auto integer = id.AsInt()) {
    if (*integer < 0) return std::nullopt;
    return types::Value(*integer);
  }
  if (auto number = id.AsFloat()) {
    if (!(*number >= 0 && *number < 0x1p63)) return std::nullopt;
    return types::Value(static_cast<int64_t>(std::trunc(*number)));
  }
  return std::nullopt;
}

void AddSubroutineReference(const types::ValueMap& data, FlowNode* node) {
  const types::ValueMap* sub_routine = MapAt(data, kSubRoutineKey);
  if (sub_routine == nullptr) return;
  auto id = sub_routine->find("id");
  if (id == sub_routine->end()) return;
  std::optional<types::Value> subroutine_id = SubroutineID(id->second);
  if (!subroutine_id) return;
  (*node->Data.BlockConfig)[std::string(kSubroutineIDKey)] = std::move(*subroutine_id);
}

std::string_view GenericLabel(const NodeGeneratorParams& request) {
  if (const types::ValueMap* sub_routine = MapAt(request.Data, kSubRoutineKey)) {
    auto name = sub_routine->find("name");
    if (name != sub_routine->end() && name->second.IsString()) return *name->second.AsString();
  }
  return DisplayName(request.Type);
}

// A conditional placed inside a loop raises the loop's count; a loop whose
// count was never set starts again from 5.
void GrowLoopForConditional(std::string_view loop_id, std::vector<FlowNode>* nodes) {
  for (FlowNode& node : *nodes) {
    if (node.ID != loop_id) continue;
    node.Data.ChildCount = node.Data.ChildCount < 1 ? 5 : node.Data.ChildCount + 3;
    return;
  }
}

}  // namespace

base::Result<GeneratedNodesAndEdges> generateGenericNode(std::string_view id_prefix, const NodeGeneratorParams& request,
                                                         const Logger& logger) {
  Logger log = logger.With("function", "generateGenericNode");
  std::string id = std::string(id_prefix) + NewUUID();
  auto source = FindSourceNode(request, log);
  if (!source) return base::Fail(std::move(source.error()));
  const std::string& loop_id = source->ParentID;

  FlowNode node = NewFlowNode(id, request.Type, GenericLabel(request), source->Data.Branch, loop_id);
  AddSubroutineReference(request.Data, &node);

  GeneratedNodesAndEdges out;
  out.Nodes.push_back(std::move(node));
  out.Edges.push_back(MakeStyledEdge(request.IntersectionEdge.Source, id, EdgeKind::kInsertable, loop_id));
  out.Edges.push_back(MakeStyledEdge(id, request.IntersectionEdge.Target, EdgeKind::kInsertable, loop_id));
  return out;
}

base::Result<GeneratedNodesAndEdges> generateConditionalNode(NodeGeneratorParams* request, const Logger& logger) {
  Logger log = logger.With("function", "generateConditionalNode");
  auto source = FindSourceNode(*request, log);
  if (!source) return base::Fail(std::move(source.error()));
  const std::string head_id = NewUUID();
  const std::string rule_id = NewUUID();
  const std::string default_id = NewUUID();
  const std::string join_id = head_id + std::string(kGroupEndSuffix);
  const std::string& loop_id = source->ParentID;
  const std::string& branch = source->Data.Branch;
  if (!loop_id.empty()) GrowLoopForConditional(loop_id, &request->CurrentNodes);

  GeneratedNodesAndEdges out;
  out.Nodes.push_back(NewFlowNode(head_id, kBlockConditionalStart, kConditionalStartLabel, branch, loop_id));
  out.Nodes.push_back(
      NewFlowNode(rule_id, kBlockCondition, kFirstRuleLabel, branch + "-" + GenerateBranchID(), loop_id));
  out.Nodes.push_back(
      NewFlowNode(default_id, kBlockDefaultCondition, kDefaultRuleLabel, branch + "-" + GenerateBranchID(), loop_id));
  out.Nodes.push_back(NewFlowNode(join_id, kBlockConditionalEnd, kConditionalEndLabel, branch, loop_id));

  const FlowEdge& at = request->IntersectionEdge;
  out.Edges.push_back(MakeStyledEdge(at.Source, head_id, EdgeKind::kInsertable, loop_id));
  out.Edges.push_back(MakeStyledEdge(head_id, rule_id, EdgeKind::kPlain, loop_id));
  out.Edges.push_back(MakeStyledEdge(head_id, default_id, EdgeKind::kPlain, loop_id));
  out.Edges.push_back(MakeStyledEdge(rule_id, join_id, EdgeKind::kInsertable, loop_id));
  out.Edges.push_back(MakeStyledEdge(default_id, join_id, EdgeKind::kInsertable, loop_id));
  out.Edges.push_back(MakeStyledEdge(join_id, at.Target, EdgeKind::kInsertable, loop_id));
  return out;
}

base::Result<GeneratedNodesAndEdges> generateLoopNode(const NodeGeneratorParams& request, const Logger& logger) {
  Logger log = logger.With("function", "generateLoopNode");
  auto source = FindSourceNode(request, log);
  if (!source) return base::Fail(std::move(source.error()));
  // Loops do not nest: the loop itself stays at the top level whatever the
  // source node's group.
  const std::string loop_id = NewUUID();
  const std::string start_id = loop_id + std::string(kLoopStartSuffix);
  const std::string end_id = loop_id + std::string(kGroupEndSuffix);
  const std::string& branch = source->Data.Branch;

  FlowNode loop = NewFlowNode(loop_id, kBlockLoop, kLoopLabel, branch, {});
  loop.Data.ChildCount = kNewLoopChildCount;
  GeneratedNodesAndEdges out;
  out.Nodes.push_back(std::move(loop));
  out.Nodes.push_back(NewFlowNode(start_id, kBlockLoopStart, kLoopStartLabel, branch, loop_id));
  out.Nodes.push_back(NewFlowNode(end_id, kBlockLoopEnd, kLoopEndLabel, branch, loop_id));

  out.Edges.push_back(MakeStyledEdge(request.IntersectionEdge.Source, loop_id, EdgeKind::kInsertable));
  out.Edges.push_back(MakeStyledEdge(start_id, end_id, EdgeKind::kInsertable, loop_id));
  out.Edges.push_back(MakeStyledEdge(loop_id, request.IntersectionEdge.Target, EdgeKind::kInsertable));
  return out;
}

base::Result<GeneratedNodesAndEdges> GenerateNodesAndEdges(const NodeGeneratorParams& params, const Logger& logger) {
  Logger log = logger.With("function", "GenerateNodesAndEdges");
  // The generators work on a copy: the conditional one updates the
  // enclosing loop in its node list, and the result is built from it.
  NodeGeneratorParams request = params;
  base::Result<GeneratedNodesAndEdges> generated = [&]() {
    if (request.Type == kBlockCreateVariable) return generateGenericNode(kVariableIDPrefix, request, logger);
    if (request.Type == kBlockConditionalStart) return generateConditionalNode(&request, logger);
    if (request.Type == kBlockLoop) return generateLoopNode(request, logger);
    return generateGenericNode({}, request, logger);
  }();
  if (!generated) {
    log.Error("Error generating nodes and edges", {Err(generated.error()), {"params", EncodeJson(params)}});
    return base::Fail(std::move(generated.error()));
  }

  GeneratedNodesAndEdges out;
  out.Nodes = std::move(request.CurrentNodes);
  out.Nodes.insert(out.Nodes.end(), generated->Nodes.begin(), generated->Nodes.end());
  for (const FlowEdge& edge : request.CurrentEdges) {
    if (edge.ID != request.IntersectionEdge.ID) out.Edges.push_back(edge);
  }
  out.Edges.insert(out.Edges.end(), generated->Edges.begin(), generated->Edges.end());
  out.Data = std::move(request.Data);
  return out;
}

base::Result<GeneratedNodesAndEdges> GenerateMacroInputNode(const std::vector<FlowNode>& nodes,
                                                            const std::vector<FlowEdge>& edges) {
  std::string id = std::string(kInputIDPrefix) + NewUUID();
  const FlowNode* start = nullptr;
  for (const FlowNode& node : nodes) {
    if (node.Type != kBlockStart) continue;
    start = &node;
    break;
  }
  if (start == nullptr) return base::Fail("start node not found");

  int64_t inputs = 0;
  for (const FlowNode& node : nodes) {
    if (node.Type == kBlockCreateInput) ++inputs;
  }
  FlowNode input = NewFlowNode(id, kBlockCreateInput, kInputLabel, std::string(kRootBranch), {});
  input.Data.Label = fmt::format("Input {}", inputs + 1);
  types::ValueMap property{
      {"id", types::Value(NewUUID())},
      {"name", types::Value("value")},
      {"type", types::Value("number")},
      {"defaultValue", types::Value(1)},
  };
  (*input.Data.BlockConfig)["properties"] = types::Value(types::ValueList{types::Value(std::move(property))});

  GeneratedNodesAndEdges out;
  out.Nodes.push_back(std::move(input));
  out.Nodes.insert(out.Nodes.end(), nodes.begin(), nodes.end());
  out.Edges.push_back(MakeStyledEdge(id, start->ID, EdgeKind::kInsertable));
  out.Edges.insert(out.Edges.end(), edges.begin(), edges.end());
  return out;
}

}  // namespace blocks

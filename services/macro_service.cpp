/*
 * Holds the one macro open for editing and passes the other requests on to the API client. A block
 * edit parses the stored blocks into a graph, changes it, saves it on the server, and only then
 * updates the copy in memory and emits a fresh validation result. Public methods that use the open
 * macro take mu_ and call helpers ending in Locked, which expect it held and never take it
 * themselves. GetMacro or UpdateMacro has to succeed first; until then edits fail with kNoMacro.
 */
#include "services/macro_service.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>

#include "base/json.h"
#include "services/blocks/block_type.h"
#include "services/blocks/delete.h"
#include "services/blocks/edge_style.h"
#include "services/blocks/flow_json.h"
#include "services/blocks/insert.h"
#include "services/blocks/update.h"
#include "services/blocks/validate_node_config.h"
#include "utils/logger.h"

namespace services {
namespace {

using internal::utils::Err;
using internal::utils::Logger;

constexpr char kNoMacro[] = "no macro is open for editing";
constexpr char kInitialEdgeID[] = "start-end";
constexpr char kRootBranch[] = "root";

// The block types with no settings to check.
constexpr std::string_view kAlwaysValid[] = {
    blocks::kBlockStart,
    blocks::kBlockEnd,
    blocks::kBlockConditionalStart,
    blocks::kBlockConditionalEnd,
    blocks::kBlockDefaultCondition,
    blocks::kBlockCreateInput,
    blocks::kBlockLoopStart,
    blocks::kBlockLoopEnd,
    blocks::kBlockSubroutine,
    blocks::kBlockLoopBreak,
    blocks::kBlockLoopContinue,
    blocks::kBlockCaptureScreenshot,
};

// Exact comparison with the list above. A listed type passes validateNode before its settings are
// looked at, so such a node needs no BlockConfig.
bool AlwaysValid(std::string_view type) {
  for (std::string_view t : kAlwaysValid) {
    if (t == type) return true;
  }
  return false;
}

// Validity of a graph: the nodes in order until the first invalid one.
bool GraphValid(const ParsedBlocks& graph) {
  // Edges play no part here, and a graph without nodes is valid because nothing rejects it.
  for (const blocks::FlowNode& node : graph.Nodes) {
    if (!validateNode(node)) return false;
  }
  return true;
}

// Sets only what a start or end node needs; the remaining fields keep their defaults. Both types
// are in kAlwaysValid, so a new graph passes validation without any settings.
blocks::FlowNode InitialNode(std::string id, std::string_view type, std::string label) {
  blocks::FlowNode node;
  node.ID = std::move(id);
  node.Type = std::string(type);
  node.Data.Label = std::move(label);
  node.Data.Branch = kRootBranch;
  return node;
}

dto::Json InitialBlocksObject() {
  ParsedBlocks initial = InitialBlocks();
  return BlocksObject(initial.Nodes, initial.Edges);
}

}  // namespace

webview::Json ToJson(const ParsedBlocks& graph) { return BlocksObject(graph.Nodes, graph.Edges); }

// Turns stored blocks into a graph. Null is not an error but an empty graph, so callers can tell
// "nothing stored yet" (no nodes) from "stored but unreadable" (a failure). The result is a copy:
// changing it leaves the stored value alone.
base::Result<ParsedBlocks> getParsedBlocks(const dto::Json& stored) {
  ParsedBlocks out;
  if (stored.is_null()) return out;
  // Through the text, as the records read any other answer: keys the
  // records lack drop out, wrong kinds fail.
  auto root = base::json::Parse(stored.dump());
  if (!root) return base::Fail(std::move(root.error()));
  base::json::RecordReader reader("ParsedBlocks");
  // The callbacks write straight into out by reference, which works because the reader is used and
  // dropped within this function.
  reader.Custom("nodes", [&out](const base::json::Node& n) { return blocks::ReadJson(n, &out.Nodes); })
      .Custom("edges", [&out](const base::json::Node& n) { return blocks::ReadJson(n, &out.Edges); });
  auto status = reader.Read(*root);
  if (!status) return base::Fail(std::move(status.error()));
  return out;
}

// Writes the shape getParsedBlocks reads, {"nodes": [...], "edges": [...]}, so the result of an
// edit can be stored in Blocks and parsed again by the next one.
dto::Json BlocksObject(const std::vector<blocks::FlowNode>& nodes, const std::vector<blocks::FlowEdge>& edges) {
  dto::Json out = dto::Json::object();
  out["nodes"] = blocks::ToJson(nodes);
  out["edges"] = blocks::ToJson(edges);
  return out;
}

// The smallest graph that can be edited: start and end joined by one edge. New blocks are inserted
// on an edge, so without this one the first insertion would have no place to go. The edge's Source
// and Target must equal the two node ids.
ParsedBlocks InitialBlocks() {
  ParsedBlocks graph;
  graph.Nodes.push_back(InitialNode("start", blocks::kBlockStart, "Start"));
  graph.Nodes.push_back(InitialNode("end", blocks::kBlockEnd, "End"));
  blocks::FlowEdge edge;
  edge.ID = kInitialEdgeID;
  edge.Source = "start";
  edge.Target = "end";
  edge.Type = std::string(blocks::kEdgeTypeWithButton);
  edge.MarkerEnd = blocks::DefaultMarkerEnd();
  edge.ClassName = std::string(blocks::kEdgeClassName);
  edge.Style.Stroke = std::string(blocks::kEdgeStroke);
  graph.Edges.push_back(std::move(edge));
  return graph;
}

// The checks run from cheap to costly and the first that applies decides: a type without settings,
// missing settings, a stored verdict, too few settings, and last the validator for the type.
bool validateNode(const blocks::FlowNode& node) {
  if (AlwaysValid(node.Type)) return true;
  if (!node.Data.BlockConfig) return false;
  const types::ValueMap& config = *node.Data.BlockConfig;
  // A stored flag wins over everything below: {"isValid": true} passes although it has a single
  // entry. A value that doesn't read as a boolean is ignored and the checks go on.
  if (auto it = config.find("isValid"); it != config.end()) {
    if (auto flag = it->second.AsBool()) return *flag;
  }
  // One entry is too few for a configured block, so {"x": 1} is invalid and the validator isn't
  // asked.
  if (config.size() < 2) return false;
  types::ValueMap result = blocks::ValidateNodeConfig(node.Type, config);
  // Only a hasError that reads as true makes the node invalid; a missing or non-boolean one counts
  // as no error.
  auto has_error = result.find("hasError");
  if (has_error == result.end()) return true;
  auto flag = has_error->second.AsBool();
  return !(flag && *flag);
}

// Fills in only the getters the caller left empty, so both can be called without a check from here
// on.
MacroService::MacroService(MacroServiceOptions options) : options_(std::move(options)) {
  if (!options_.client) options_.client = [] { return sdk::GetClient(); };
  if (!options_.logger) options_.logger = [] { return utils::GetLogger(); };
}

void MacroService::SetContext(webview::UiContext& ctx) {
  ctx_.Set(ctx);
  // The logger is built before log_mu_ is taken, so the lock covers only the swap and the getter
  // never runs under it.
  Logger logger = options_.logger().With("service", "MacroService");
  std::lock_guard lock(log_mu_);
  logger_ = std::move(logger);
}

// Returns a copy, so the caller writes its entry without holding log_mu_. That lock is separate
// from mu_, which is why the Locked helpers can log.
Logger MacroService::Log() const {
  std::lock_guard lock(log_mu_);
  return logger_;
}

// Asks for the client anew at each request, so one that becomes available later is picked up. Null
// becomes an error here and callers dereference the result unchecked; the shared pointer keeps the
// client alive for the length of the request.
base::Result<std::shared_ptr<sdk::Client>> MacroService::Api() const {
  std::shared_ptr<sdk::Client> client = options_.client();
  if (!client) return base::Fail("API client is not initialized");
  return client;
}

// Before SetContext there is nobody to tell and the event is dropped. A payload of nullopt sends
// the event without data.
void MacroService::Emit(std::string_view event, std::optional<webview::Json> payload) const {
  if (webview::UiContext* ctx = ctx_.Get()) ctx->Emit(event, std::move(payload));
}

// ---- Pass-throughs.

base::Result<dto::PaginatedMacrosDto> MacroService::ListMacros(const dto::GetMacrosDto& filter) {
  // The pass-throughs don't take mu_, so a slow answer here doesn't hold up an edit. Errors are
  // logged and handed on unchanged.
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto list = (*api)->MakeListMacrosReq(filter);
  if (!list) Log().Error("Error listing macros", {Err(list.error())});
  return list;
}

base::Result<std::vector<dto::MacroCategoryDto>> MacroService::ListMacroCategories() {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto list = (*api)->MakeListMacroCategoriesReq();
  if (!list) Log().Error("Error listing macro categories", {Err(list.error())});
  return list;
}

base::Result<dto::Macro> MacroService::CreateMacro(const dto::CreateMacroRequest& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto macro = (*api)->MakeCreateMacroReq(request);
  if (!macro) {
    Log().Error("Error creating macro", {Err(macro.error())});
    return macro;
  }
  // The new macro is only returned; the macro under edit stays the one it was until GetMacro is
  // called.
  Log().Info("Macro created", {{"macro", dto::EncodeJson(*macro)}});
  return macro;
}

base::Status MacroService::DeleteMacro(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto status = (*api)->MakeDeleteMacroReq(id);
  if (!status) Log().Error("Error deleting macro", {{"id", id}, Err(status.error())});
  return status;
}

base::Result<dto::ChatWithMacroResponse> MacroService::ChatWithMacro(const dto::ChatWithMacroRequest& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto answer = (*api)->MakeChatRequest(request);
  if (!answer) Log().Error("Error chatting with macro", {Err(answer.error())});
  return answer;
}

base::Result<dto::MacroExecution> MacroService::GetTranslatedMacro(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto translated = (*api)->MakeGetMacroExecutionReq(id);
  if (!translated) Log().Error("Error getting macro execution", {{"id", id}, Err(translated.error())});
  return translated;
}

// Returns the validator's full answer for settings that needn't belong to a stored node. Unlike
// validateNode it looks neither at kAlwaysValid nor at a stored isValid flag.
types::ValueMap MacroService::ValidateMacroBlock(const std::string& type, const types::ValueMap& settings) {
  return blocks::ValidateNodeConfig(type, settings);
}

// ---- The macro under edit.

base::Status MacroService::NeedMacroLocked() const {
  // Guards each use of current_-> in the edit and subroutine methods, which would otherwise
  // dereference an empty optional.
  if (!current_) return base::Fail(kNoMacro);
  return base::Ok();
}

base::Result<dto::Macro> MacroService::GetMacro(uint32_t id) {
  std::lock_guard lock(mu_);
  return GetMacroLocked(id);
}

// Loads a macro and makes it the one under edit. If the request fails, current_ is untouched, and
// callers that only want a refresh rely on that when they ignore the result. Blocks that are
// missing or unreadable are replaced by the initial graph in memory only; the server receives it
// with the next save.
base::Result<dto::Macro> MacroService::GetMacroLocked(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto loaded = (*api)->MakeGetMacroReq(id);
  if (!loaded) {
    Log().Error("Error getting macro", {{"id", id}, Err(loaded.error())});
    return base::Fail(loaded.error());
  }
  // The answer is moved out, so everything below has to read current_ and not loaded.
  current_ = std::move(*loaded);
  auto graph = getParsedBlocks(current_->Blocks);
  if (!graph) {
    Log().Error("Error getting current macro blocks, generating initial blocks", {Err(graph.error())});
    current_->Blocks = InitialBlocksObject();
  } else if (graph->Nodes.empty()) {
    Log().Info("No blocks found, generating initial blocks");
    current_->Blocks = InitialBlocksObject();
  }
  // Subroutines get the same treatment, so after a load their blocks can be parsed as well.
  InitializeSubroutineBlocksIfEmptyLocked();
  return *current_;
}

std::optional<dto::Macro> MacroService::GetCurrentMacro() {
  std::lock_guard lock(mu_);
  // A copy, or nullopt while no macro is open; changing it doesn't change the macro under edit.
  return current_;
}

// Needs no open macro: whatever id is saved, the server's answer becomes the macro under edit. It
// emits no validation result; that is left to UpdateValidationStatus.
base::Result<dto::Macro> MacroService::UpdateMacro(uint32_t id, const dto::UpdateMacroRequest& request) {
  std::lock_guard lock(mu_);
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto saved = (*api)->MakeUpdateMacroReq(id, request.Name, request.Description, request.Blocks);
  if (!saved) {
    Log().Error("Error updating macro", {{"id", id}, Err(saved.error())});
    return saved;
  }
  // Copied and not moved, because saved is still returned below.
  current_ = *saved;
  return saved;
}

base::Result<ParsedBlocks> MacroService::GetCurrentMacroBlocks() {
  std::lock_guard lock(mu_);
  if (auto need = NeedMacroLocked(); !need) return base::Fail(need.error());
  // Parsed anew at each call, since the macro keeps its blocks as JSON and no graph is cached.
  auto graph = getParsedBlocks(current_->Blocks);
  if (!graph) Log().Error("Error getting current macro blocks", {Err(graph.error())});
  return graph;
}

void MacroService::InitializeSubroutineBlocksIfEmpty() {
  std::lock_guard lock(mu_);
  InitializeSubroutineBlocksIfEmptyLocked();
}

// Can be called repeatedly: a subroutine that already has nodes is left alone. Each one is handled
// by itself, so an unreadable graph doesn't keep the others from being filled.
void MacroService::InitializeSubroutineBlocksIfEmptyLocked() {
  if (!current_) return;
  for (dto::SubRoutine& sub : current_->Subroutines) {
    auto graph = getParsedBlocks(sub.Blocks);
    if (!graph) {
      Log().Error(fmt::format("Error parsing blocks for subroutine ID {}, generating initial blocks", sub.ID),
                  {Err(graph.error())});
      sub.Blocks = InitialBlocksObject();
    } else if (graph->Nodes.empty()) {
      Log().Info(fmt::format("No blocks found for subroutine ID {}, generating initial blocks", sub.ID));
      sub.Blocks = InitialBlocksObject();
    }
  }
}

// The common path of every edit to the main graph. mu_ stays held across the server request, so
// two edits can't start from the same graph and overwrite each other. The failure text is only for
// the log; the caller receives the edit's own error.
base::Status MacroService::EditMainLocked(const Edit& edit, std::string_view failure) {
  if (auto need = NeedMacroLocked(); !need) return need;
  auto graph = getParsedBlocks(current_->Blocks);
  if (!graph) {
    Log().Error("Error getting current macro blocks", {Err(graph.error())});
    return base::Fail(graph.error());
  }
  // Runs before the client is asked for, so an edit that fails never reaches the server.
  auto result = edit(*graph);
  if (!result) {
    Log().Error(failure, {Err(result.error())});
    return base::Fail(result.error());
  }
  auto api = Api();
  if (!api) return base::Fail(api.error());
  // The macro under edit changes only once the server holds the new graph:
  // a refused save leaves both as the user last saw them.
  auto saved = (*api)->MakeUpdateMacroReq(current_->ID, current_->Name, current_->Description,
                                          BlocksObject(result->Nodes, result->Edges));
  if (!saved) {
    Log().Error("Error updating macro", {{"id", current_->ID}, Err(saved.error())});
    return base::Fail(saved.error());
  }
  // Keeps the server's answer and not the graph computed here, so memory shows what was really
  // stored. Validation reads current_ and therefore has to follow.
  current_ = std::move(*saved);
  UpdateValidationStatusLocked();
  return base::Ok();
}

// Builds the insertion shared by the main graph and the subroutines; which graph it works on is
// decided by the method that runs it.
MacroService::Edit MacroService::InsertionEdit(const std::string& type, const blocks::FlowEdge& edge,
                                               const types::ValueMap& data) const {
  // Type, edge and data are captured by value because the function is returned and may outlive the
  // arguments. The service itself is captured by pointer and must still exist when it runs.
  return [this, type, edge, data](const ParsedBlocks& graph) -> base::Result<blocks::GeneratedNodesAndEdges> {
    Logger log = Log();
    log.Info(fmt::format("Adding macro block: {}", type));
    blocks::NodeGeneratorParams params;
    params.Type = type;
    // The generator works on copies, so a failure halfway leaves the parsed graph as it was.
    params.CurrentNodes = graph.Nodes;
    params.CurrentEdges = graph.Edges;
    params.IntersectionEdge = edge;
    params.Data = data;
    auto result = blocks::GenerateNodesAndEdges(params, log);
    if (result) log.Info("Nodes and edges generated successfully");
    return result;
  };
}

base::Status MacroService::AddMacroBlock(const std::string& type, const blocks::FlowEdge& edge,
                                         const types::ValueMap& data) {
  std::lock_guard lock(mu_);
  return EditMainLocked(InsertionEdit(type, edge, data), "Error generating nodes and edges");
}

base::Status MacroService::AddMacroInputNode() {
  std::lock_guard lock(mu_);
  return EditMainLocked([](const ParsedBlocks& g) { return blocks::GenerateMacroInputNode(g.Nodes, g.Edges); },
                        "Error generating macro input node");
}

base::Status MacroService::UpdateMacroBlock(const blocks::FlowNode& node, const types::ValueMap& settings) {
  std::lock_guard lock(mu_);
  return EditMainLocked(
      [&](const ParsedBlocks& g) { return blocks::UpdateNodeConfig(node, settings, g.Nodes, g.Edges); },
      "Error updating node config");
}

base::Status MacroService::DeleteMacroBlock(const blocks::FlowNode& node) {
  std::lock_guard lock(mu_);
  return EditMainLocked([&](const ParsedBlocks& g) { return blocks::DeleteNode(node, g.Nodes, g.Edges); },
                        "Error deleting node");
}

// ---- Subroutines.

base::Result<dto::SubRoutine> MacroService::GetSubRoutine(uint64_t id) {
  std::lock_guard lock(mu_);
  return GetSubRoutineLocked(id);
}

// Reloads the whole macro first, so the subroutine is the server's current one; if that fails, the
// search uses the copy in memory. The returned subroutine is a copy too.
base::Result<dto::SubRoutine> MacroService::GetSubRoutineLocked(uint64_t id) {
  if (auto need = NeedMacroLocked(); !need) return base::Fail(need.error());
  // A failed reload keeps the macro under edit as it was.
  (void)GetMacroLocked(current_->ID);
  std::vector<uint64_t> ids;
  for (const dto::SubRoutine& sub : current_->Subroutines) {
    if (sub.ID == id) return sub;
    // Collected only for the message. Looking for 9 among 3 and 5 gives "subroutine with id 9 not
    // found, found ids: [3 5]".
    ids.push_back(sub.ID);
  }
  return base::Fail(base::Errorf("subroutine with id {} not found, found ids: [{}]", id, fmt::join(ids, " ")));
}

// Returns the record together with its graph, because an edit has to send the name and description
// back along with the new blocks.
base::Result<std::pair<dto::SubRoutine, ParsedBlocks>> MacroService::SubRoutineGraphLocked(uint64_t id) {
  auto sub = GetSubRoutineLocked(id);
  if (!sub) {
    Log().Error("Error getting subroutine", {{"id", id}, Err(sub.error())});
    return base::Fail(sub.error());
  }
  auto graph = getParsedBlocks(sub->Blocks);
  if (!graph) {
    Log().Error("Error getting subroutine blocks", {{"id", id}, Err(graph.error())});
    return base::Fail(graph.error());
  }
  return std::make_pair(std::move(*sub), std::move(*graph));
}

base::Result<ParsedBlocks> MacroService::GetSubRoutineBlocks(uint64_t id) {
  std::lock_guard lock(mu_);
  auto found = SubRoutineGraphLocked(id);
  if (!found) return base::Fail(found.error());
  return std::move(found->second);
}

// The subroutine twin of EditMainLocked. It starts from a reload instead of the copy in memory,
// and saves through UpdateSubRoutineLocked.
base::Status MacroService::EditSubRoutineLocked(uint64_t id, const Edit& edit, std::string_view failure) {
  auto found = SubRoutineGraphLocked(id);
  if (!found) return base::Fail(found.error());
  // Refers into found, which lives until the end of the function, so it is still valid when the
  // request is filled.
  const dto::SubRoutine& sub = found->first;
  auto result = edit(found->second);
  if (!result) {
    Log().Error(failure, {Err(result.error())});
    return base::Fail(result.error());
  }
  dto::UpdateMacroRequest request;
  request.Blocks = BlocksObject(result->Nodes, result->Edges);
  // The save sends all three fields. A blocks-only edit has to repeat the old name and
  // description, or it would send empty ones.
  request.Name = sub.Name;
  request.Description = sub.Description;
  // A refused save is the edit's failure; the graph in memory stays the
  // one the server holds.
  auto saved = UpdateSubRoutineLocked(id, request);
  if (!saved) return base::Fail(saved.error());
  // The save above has already stored the new graph in current_, so the result covers this edit.
  UpdateValidationStatusLocked();
  return base::Ok();
}

base::Status MacroService::AddSubRoutineBlock(uint64_t id, const std::string& type, const blocks::FlowEdge& edge,
                                              const types::ValueMap& data) {
  std::lock_guard lock(mu_);
  return EditSubRoutineLocked(id, InsertionEdit(type, edge, data), "Error generating nodes and edges");
}

base::Status MacroService::AddSubRoutineInputNode(uint64_t id) {
  std::lock_guard lock(mu_);
  return EditSubRoutineLocked(
      id, [](const ParsedBlocks& g) { return blocks::GenerateMacroInputNode(g.Nodes, g.Edges); },
      "Error generating macro input node");
}

base::Status MacroService::UpdateSubRoutineBlock(uint64_t id, const blocks::FlowNode& node,
                                                 const types::ValueMap& settings) {
  std::lock_guard lock(mu_);
  return EditSubRoutineLocked(
      id, [&](const ParsedBlocks& g) { return blocks::UpdateNodeConfig(node, settings, g.Nodes, g.Edges); },
      "Error updating node config");
}

base::Status MacroService::DeleteSubRoutineBlock(uint64_t id, const blocks::FlowNode& node) {
  std::lock_guard lock(mu_);
  return EditSubRoutineLocked(
      id, [&](const ParsedBlocks& g) { return blocks::DeleteNode(node, g.Nodes, g.Edges); }, "Error deleting node");
}

base::Result<dto::Macro> MacroService::UpdateSubRoutine(uint64_t id, const dto::UpdateMacroRequest& request) {
  std::lock_guard lock(mu_);
  return UpdateSubRoutineLocked(id, request);
}

// Saves a subroutine through the same request as a macro, under the subroutine's own id. The value
// returned is the open macro, with its subroutines, and not the record that was saved.
base::Result<dto::Macro> MacroService::UpdateSubRoutineLocked(uint64_t id, const dto::UpdateMacroRequest& request) {
  if (auto need = NeedMacroLocked(); !need) return base::Fail(need.error());
  auto api = Api();
  if (!api) return base::Fail(api.error());
  // The request takes 32 bits. Without this check the cast below would drop the upper ones:
  // 4294967303 would become 7 and the save would go to another record.
  if (id > UINT32_MAX) return base::Fail(base::Errorf("subroutine id {} is out of range", id));
  auto saved = (*api)->MakeUpdateMacroReq(static_cast<uint32_t>(id), request.Name, request.Description, request.Blocks);
  if (!saved) {
    Log().Error("Error updating macro", {{"id", id}, Err(saved.error())});
    return base::Fail(saved.error());
  }
  Log().Debug("Subroutine updated", {{"response", dto::EncodeJson(*saved)}});
  // The saved graph is in memory even when the reload below fails.
  for (dto::SubRoutine& sub : current_->Subroutines) {
    // No match is no error: a subroutine just created isn't in this list yet and comes in with the
    // reload.
    if (sub.ID == id) {
      sub.Name = request.Name;
      sub.Description = request.Description;
      sub.Blocks = request.Blocks;
    }
  }
  (void)GetMacroLocked(current_->ID);
  // Safe to dereference even after a failed reload, because GetMacroLocked never clears current_.
  return *current_;
}

base::Status MacroService::UpdateSubRoutineBlocks(uint64_t, const dto::Json&) { return base::Ok(); }

base::Result<dto::SubRoutine> MacroService::CreateSubroutine(const dto::CreateSubroutineRequest& request) {
  std::lock_guard lock(mu_);
  if (auto need = NeedMacroLocked(); !need) return base::Fail(need.error());
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto created = (*api)->MakeCreateSubroutineReq(request);
  if (!created) {
    Log().Error("Error creating subroutine", {Err(created.error())});
    return created;
  }
  // Both null and {} count as "no blocks". An object that has keys is kept as the server sent it.
  if (created->Blocks.is_null() || (created->Blocks.is_object() && created->Blocks.empty())) {
    created->Blocks = InitialBlocksObject();
    // The result of this save isn't passed on: the subroutine exists on the server either way, so
    // a failure is only logged and the caller still gets it with the initial blocks. When the save
    // succeeds, its reload also brings the subroutine into the open macro.
    dto::UpdateMacroRequest save;
    save.Blocks = created->Blocks;
    save.Name = created->Name;
    save.Description = created->Description;
    (void)UpdateSubRoutineLocked(created->ID, save);
  }
  return created;
}

base::Result<dto::SubRoutine> MacroService::RenameSubroutine(uint32_t id, const std::string& name) {
  std::lock_guard lock(mu_);
  if (auto need = NeedMacroLocked(); !need) return base::Fail(need.error());
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto renamed = (*api)->MakeRenameSubroutineReq(id, name);
  if (!renamed) {
    Log().Error("Error renaming subroutine", {{"id", id}, Err(renamed.error())});
    return renamed;
  }
  (void)GetMacroLocked(current_->ID);
  // Sent after the reload, so the macro in memory normally has the new name by the time the UI
  // hears of it.
  Emit(kEventSubroutineRenamed, std::nullopt);
  UpdateValidationStatusLocked();
  return renamed;
}

// On success reloads, announces and validates, in that order, so that the validation result no
// longer lists the subroutine once the reload has worked. On failure it tries to turn the server's
// explanation into a readable sentence, and falls back to the original error wherever the text
// doesn't fit.
base::Status MacroService::DeleteSubroutine(uint32_t id) {
  std::lock_guard lock(mu_);
  if (auto need = NeedMacroLocked(); !need) return need;
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto deleted = (*api)->MakeDeleteSubroutineReq(id);
  if (deleted) {
    (void)GetMacroLocked(current_->ID);
    Emit(kEventSubroutineDeleted, std::nullopt);
    UpdateValidationStatusLocked();
    return base::Ok();
  }
  Log().Error("Error deleting subroutine", {{"id", id}, Err(deleted.error())});
  // The server explains a refusal as {"message", "details": {"used_in"}}.
  auto root = base::json::Parse(deleted.error().What());
  // An error that isn't a JSON object, such as plain text, is returned as it came.
  if (!root || root->kind != base::json::Node::Kind::kObject) return deleted;
  std::string message;
  std::vector<std::string> used_in;
  base::json::RecordReader details("ErrorDto.details");
  // Reads a list of texts. One item of another kind fails the whole read, and the caller then gets
  // the original error.
  details.Custom("used_in", [&used_in](const base::json::Node& n) {
    return base::json::ReadList(n, "used_in", &used_in, [](const base::json::Node& item, std::string* out) {
      if (item.kind != base::json::Node::Kind::kString) {
        // The explicit base::Status gives both returns of the lambda the same type, which
        // deduction requires.
        return base::Status(base::Fail(base::json::MismatchError(item, "used_in", "string")));
      }
      *out = item.text;
      return base::Ok();
    });
  });
  base::json::RecordReader body("ErrorDto");
  // The nested reader is captured by reference and runs inside body.Read, so details has to be
  // declared in this scope and stay alive until then.
  body.Text("message", &message).Custom("details", [&details](const base::json::Node& n) { return details.Read(n); });
  if (!body.Read(*root)) return deleted;
  // The names say more than the message and win when both are there: {"message": "in use",
  // "details": {"used_in": ["Login", "Farm"]}} gives "Cannot delete subroutine: it is being used
  // by Login, Farm".
  if (!used_in.empty()) {
    return base::Fail(base::Errorf("Cannot delete subroutine: it is being used by {}", fmt::join(used_in, ", ")));
  }
  return base::Fail(base::Errorf("Cannot delete subroutine: {}", message));
}

// ---- Validation.

void MacroService::UpdateValidationStatus() {
  // Takes mu_, so code that already holds it has to call the Locked form; a second lock on the
  // same thread would never be granted.
  std::lock_guard lock(mu_);
  UpdateValidationStatusLocked();
}

void MacroService::RequestValidationStatus() { UpdateValidationStatus(); }

// Sends one event for the whole macro or none at all. With a valid main graph, subroutine 3 valid
// and 5 invalid, the payload is {"mainMacro": true, "3": true, "5": false, "allValid": false}.
void MacroService::UpdateValidationStatusLocked() {
  // There is no status to return, so a missing macro shows up only in the log.
  if (!current_) {
    Log().Error("Error getting current macro blocks", {Err(base::Error(kNoMacro))});
    return;
  }
  auto main = getParsedBlocks(current_->Blocks);
  if (!main) {
    Log().Error("Error getting current macro blocks", {Err(main.error())});
    return;
  }
  const bool main_valid = GraphValid(*main);
  webview::Json summary = webview::Json::object();
  summary["mainMacro"] = main_valid;
  bool all_valid = main_valid;
  for (const dto::SubRoutine& sub : current_->Subroutines) {
    auto graph = getParsedBlocks(sub.Blocks);
    if (!graph) {
      Log().Error("Error getting subroutine blocks", {{"id", sub.ID}, Err(graph.error())});
      // One unreadable subroutine drops the whole summary, including the verdicts already
      // collected, so the UI never receives a partial one.
      return;
    }
    const bool valid = GraphValid(*graph);
    // Keys of a JSON object are texts, so the id is written in decimal. The entry is set for each
    // subroutine, also after an earlier one was invalid.
    summary[fmt::format("{}", sub.ID)] = valid;
    all_valid = all_valid && valid;
  }
  summary["allValid"] = all_valid;
  Emit(kEventValidationResult, std::move(summary));
}

}  // namespace services

// The macro editor service (bound as "MacroService"): lists, creates, opens,
// edits, validates and fetches macros and their subroutines for the UI.
//
// It keeps one macro in memory, the macro under edit, which the builder page
// opens with GetMacro and then changes block by block: each edit hands the
// graph to the flow model, saves the result on the server and sends the
// validation summary to the UI ("macro:validation-result").
//
// One lock guards the macro under edit. Every operation that reads or
// replaces it holds that lock from start to end, its server calls included,
// so two edits never interleave and a validation never sees half an edit.
// The steps one operation performs through another run through the
// non-recursive `...Locked` helpers under the lock already held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dto/macro.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"
#include "pkg/types/value.h"
#include "sdk/client.h"
#include "services/blocks/flow.h"
#include "services/ui_context_slot.h"

namespace services {

inline constexpr std::string_view kEventValidationResult = "macro:validation-result";
inline constexpr std::string_view kEventSubroutineRenamed = "macro:subroutine-renamed";
inline constexpr std::string_view kEventSubroutineDeleted = "macro:subroutine-deleted";

// A macro's or subroutine's flow graph as records.
struct ParsedBlocks {
  std::vector<blocks::FlowNode> Nodes;
  std::vector<blocks::FlowEdge> Edges;
  friend bool operator==(const ParsedBlocks&, const ParsedBlocks&) = default;
};
// {"nodes": [...], "edges": [...]}
webview::Json ToJson(const ParsedBlocks& blocks);

// A stored graph object as records: null (or absent) gives two empty lists,
// keys the records lack are dropped, a value of the wrong kind is an error.
base::Result<ParsedBlocks> getParsedBlocks(const dto::Json& blocks);
// The object a graph is stored as: exactly "nodes" and "edges".
dto::Json BlocksObject(const std::vector<blocks::FlowNode>& nodes, const std::vector<blocks::FlowEdge>& edges);
// The start-end template every new or empty graph gets.
ParsedBlocks InitialBlocks();
// Whether a node counts as valid in the validation summary.
bool validateNode(const blocks::FlowNode& node);

struct MacroServiceOptions {
  // The API client; the process's one by default.
  std::function<std::shared_ptr<sdk::Client>()> client;
  // The logger SetContext derives the service's sub-logger from; the
  // workbench logger by default.
  std::function<internal::utils::Logger()> logger;
};

class MacroService {
 public:
  explicit MacroService(MacroServiceOptions options = {});

  // Stores the UI context and derives the sub-logger "service" =
  // "MacroService".
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ctx_.Get(); }

  // ---- Pass-throughs that touch no state (no lock).
  base::Result<dto::PaginatedMacrosDto> ListMacros(const dto::GetMacrosDto& filter);
  base::Result<std::vector<dto::MacroCategoryDto>> ListMacroCategories();
  base::Result<dto::Macro> CreateMacro(const dto::CreateMacroRequest& request);
  base::Status DeleteMacro(uint32_t id);
  base::Result<dto::ChatWithMacroResponse> ChatWithMacro(const dto::ChatWithMacroRequest& request);
  // The server's translation of the saved macro into the engine's document.
  base::Result<dto::MacroExecution> GetTranslatedMacro(uint32_t id);
  // The settings form's checks, answered as data.
  types::ValueMap ValidateMacroBlock(const std::string& type, const types::ValueMap& settings);

  // ---- The macro under edit.
  // Loads a macro and makes it the macro under edit; a graph that cannot be
  // read or has no nodes becomes the initial graph, in memory only.
  base::Result<dto::Macro> GetMacro(uint32_t id);
  std::optional<dto::Macro> GetCurrentMacro();
  base::Result<dto::Macro> UpdateMacro(uint32_t id, const dto::UpdateMacroRequest& request);
  base::Result<ParsedBlocks> GetCurrentMacroBlocks();

  // Block edits on the main graph. Each is saved at once; a refused save
  // fails the edit with the save's error and keeps the graph as it was.
  base::Status AddMacroBlock(const std::string& type, const blocks::FlowEdge& edge, const types::ValueMap& data);
  base::Status AddMacroInputNode();
  base::Status UpdateMacroBlock(const blocks::FlowNode& node, const types::ValueMap& settings);
  base::Status DeleteMacroBlock(const blocks::FlowNode& node);

  // Subroutines. Reading one reloads the macro under edit first.
  base::Result<dto::SubRoutine> GetSubRoutine(uint64_t id);
  base::Result<ParsedBlocks> GetSubRoutineBlocks(uint64_t id);
  base::Status AddSubRoutineBlock(uint64_t id, const std::string& type, const blocks::FlowEdge& edge,
                                  const types::ValueMap& data);
  base::Status AddSubRoutineInputNode(uint64_t id);
  base::Status UpdateSubRoutineBlock(uint64_t id, const blocks::FlowNode& node, const types::ValueMap& settings);
  base::Status DeleteSubRoutineBlock(uint64_t id, const blocks::FlowNode& node);
  // Saves a subroutine graph under the subroutine's own identifier, then
  // reloads the macro under edit and returns it.
  base::Result<dto::Macro> UpdateSubRoutine(uint64_t id, const dto::UpdateMacroRequest& request);
  // Kept for the UI's bindings: changes nothing.
  base::Status UpdateSubRoutineBlocks(uint64_t id, const dto::Json& blocks);
  base::Result<dto::SubRoutine> CreateSubroutine(const dto::CreateSubroutineRequest& request);
  base::Result<dto::SubRoutine> RenameSubroutine(uint32_t id, const std::string& name);
  base::Status DeleteSubroutine(uint32_t id);
  void InitializeSubroutineBlocksIfEmpty();

  // Computes the validation summary and emits it; never fails.
  void UpdateValidationStatus();
  void RequestValidationStatus();

 private:
  // The flow-model step of one edit, on a graph's nodes and edges.
  using Edit = std::function<base::Result<blocks::GeneratedNodesAndEdges>(const ParsedBlocks&)>;

  base::Result<std::shared_ptr<sdk::Client>> Api() const;
  internal::utils::Logger Log() const;
  void Emit(std::string_view event, std::optional<webview::Json> payload) const;

  // Each runs under mu_, held by its caller.
  base::Result<dto::Macro> GetMacroLocked(uint32_t id);
  void InitializeSubroutineBlocksIfEmptyLocked();
  void UpdateValidationStatusLocked();
  base::Result<dto::SubRoutine> GetSubRoutineLocked(uint64_t id);
  base::Result<dto::Macro> UpdateSubRoutineLocked(uint64_t id, const dto::UpdateMacroRequest& request);
  base::Status EditMainLocked(const Edit& edit, std::string_view failure);
  base::Status EditSubRoutineLocked(uint64_t id, const Edit& edit, std::string_view failure);
  // A block inserted on `edge` (main graph and subroutines alike).
  Edit InsertionEdit(const std::string& type, const blocks::FlowEdge& edge, const types::ValueMap& data) const;
  // The subroutine and its parsed graph, each failure logged.
  base::Result<std::pair<dto::SubRoutine, ParsedBlocks>> SubRoutineGraphLocked(uint64_t id);
  base::Status NeedMacroLocked() const;

  MacroServiceOptions options_;
  UiContextSlot ctx_;

  mutable std::mutex log_mu_;  // guards logger_
  internal::utils::Logger logger_;

  std::mutex mu_;  // the macro under edit, for whole operations
  std::optional<dto::Macro> current_;
};

}  // namespace services

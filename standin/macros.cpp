// Macros, their subroutines, categories, the chat and the translation for
// a run.
#include <fmt/format.h>

#include "standin/server_internal.h"
#include "standin/translate.h"

namespace standin {

namespace {

using Call = Server::Call;

struct Category {
  uint64_t id;
  const char* name;
  const char* description;
};

// The server's own fixed list.
constexpr Category kCategories[] = {
    {1, "Games", "Macros that play or farm games"},
    {2, "Productivity", "Macros that automate everyday work"},
    {3, "Social Media", "Macros for social apps"},
    {4, "Testing", "Macros that test apps"},
    {5, "Utilities", "Small helpers"},
};

const Category* FindCategory(uint64_t id) {
  for (const Category& c : kCategories) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

constexpr char kNoAssistantReply[] = "This local server has no assistant: chat replies are not available here.";

Json InitialBlocks() { return Json{{"nodes", Json::array()}, {"edges", Json::array()}}; }

// The caller's macro or subroutine by the path's identifier; refuses when
// missing or someone else's.
Json* OwnMacro(Call& call, size_t group) {
  auto id = call.PathId(group);
  if (!id) return nullptr;
  Json* macro = Handlers::Find(call.server, "macros", *id);
  if (macro == nullptr || macro->value("owner", uint64_t{0}) != call.user) {
    call.Refuse(404, fmt::format("macro {} not found", *id));
    return nullptr;
  }
  return macro;
}

std::vector<Json*> SubroutinesOf(Server& s, uint64_t macro_id) {
  std::vector<Json*> out;
  for (auto& [key, m] : Handlers::Collection(s, "macros").items()) {
    if (m.value("macro_type", "") == "subroutine" && m.value("parent_id", uint64_t{0}) == macro_id) out.push_back(&m);
  }
  return out;
}

// Whether `blocks` holds a subroutine block that calls `id`.
bool Calls(const Json& blocks, uint64_t id) {
  const Json* nodes = Member(blocks, "nodes");
  if (nodes == nullptr || !nodes->is_array()) return false;
  for (const Json& n : *nodes) {
    if (TextOr(n, "type") != "subroutine") continue;
    const Json* data = Member(n, "data");
    const Json* config = data != nullptr ? Member(*data, "blockConfig") : nullptr;
    const Json* sid = config != nullptr ? Member(*config, "subroutineId") : nullptr;
    if (sid == nullptr) continue;
    if (auto v = IntOf(*sid); v && *v == static_cast<int64_t>(id)) return true;
    if (sid->is_string() && sid->get<std::string>() == fmt::format("{}", id)) return true;
  }
  return false;
}

bool ReadBlocks(Call& call, const std::optional<Json>& blocks) {
  if (blocks && !blocks->is_null() && !blocks->is_object()) {
    call.Refuse(400, "\"blocks\" must be an object with \"nodes\" and \"edges\"");
    return false;
  }
  return true;
}

void CreateMacro(Call& call) {
  std::string name, description, device;
  std::optional<int64_t> category;
  std::optional<Json> instructions;
  base::json::RecordReader r("CreateMacroRequest");
  r.Text("name", &name)
      .Text("description", &description)
      .Text("target_device", &device)
      .Custom("ai_instructions", AnyValue(&instructions))
      .Custom("category_id", OptionalInt("CreateMacroRequest.category_id", &category));
  if (!call.ReadBody(r)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  if (device != "mobile" && device != "desktop") {
    return call.Refuse(400, "target_device must be \"mobile\" or \"desktop\"", Json{{"field", "target_device"}});
  }
  if (category && FindCategory(static_cast<uint64_t>(*category)) == nullptr) {
    return call.Refuse(400, fmt::format("no category has the identifier {}", *category),
                       Json{{"field", "category_id"}});
  }
  Server& s = call.server;
  const uint64_t id = Handlers::NextId(s, "macros");
  Json& macro = Handlers::Collection(s, "macros")[fmt::format("{}", id)] =
      Json{{"id", id},
           {"owner", call.user},
           {"name", name},
           {"description", description},
           {"target_device", device},
           {"blocks", InitialBlocks()},
           {"category_id", category ? Json(*category) : Json(nullptr)},
           {"ai_instructions", instructions && instructions->is_string() ? *instructions : Json(nullptr)},
           {"macro_type", "program"},
           {"marketplace_id", nullptr},
           {"is_owned", true},
           {"created_at", NowText()},
           {"updated_at", NowText()}};
  if (!Handlers::Commit(call)) return;
  call.Reply(201, Handlers::MacroDto(s, macro, call.user));
}

void ListMacros(Call& call) {
  const std::string name = call.Query("name");
  const std::string description = call.Query("description");
  std::vector<Json> rows;
  for (const auto& [key, m] : Handlers::Collection(call.server, "macros").items()) {
    if (m.value("owner", uint64_t{0}) != call.user || m.value("macro_type", "") != "program") continue;
    if (!ContainsFold(m.value("name", ""), name) || !ContainsFold(m.value("description", ""), description)) continue;
    rows.push_back(Handlers::MacroDto(call.server, m, call.user));
  }
  if (!SortRows(call, &rows, {"name", "created_at", "id", "description"}, "-created_at")) return;
  if (auto page = Paginate(call, std::move(rows))) call.Reply(200, *page);
}

void GetMacro(Call& call) {
  if (Json* macro = OwnMacro(call, 1)) call.Reply(200, Handlers::MacroDto(call.server, *macro, call.user));
}

void UpdateMacro(Call& call) {
  Json* macro = OwnMacro(call, 1);
  if (macro == nullptr) return;
  std::optional<Json> blocks;
  std::string name, description;
  base::json::RecordReader r("UpdateMacroRequest");
  r.Custom("blocks", AnyValue(&blocks)).Text("name", &name).Text("description", &description);
  if (!call.ReadBody(r) || !ReadBlocks(call, blocks)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  (*macro)["name"] = name;
  (*macro)["description"] = description;
  if (blocks && blocks->is_object()) (*macro)["blocks"] = *blocks;
  (*macro)["updated_at"] = NowText();
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Handlers::MacroDto(call.server, *macro, call.user));
}

void DeleteMacro(Call& call) {
  Json* macro = OwnMacro(call, 1);
  if (macro == nullptr) return;
  const uint64_t id = macro->value("id", uint64_t{0});
  if (macro->value("macro_type", "") == "subroutine") {
    return call.Refuse(400, fmt::format("{} is a subroutine: delete it through /api/macros/subroutines/{}", id, id));
  }
  Server& s = call.server;
  Json& macros = Handlers::Collection(s, "macros");
  // Erasing moves the other records: the keys are taken first.
  std::vector<std::string> keys;
  for (Json* sub : SubroutinesOf(s, id)) keys.push_back(fmt::format("{}", sub->value("id", 0)));
  for (const std::string& key : keys) macros.erase(key);
  macros.erase(fmt::format("{}", id));
  // Devices that ran it keep their place and lose the macro.
  for (auto& [key, device] : Handlers::Collection(s, "devices").items()) {
    if (device.value("macro_id", Json()).is_number() && device["macro_id"].get<uint64_t>() == id) {
      device["macro_id"] = nullptr;
    }
  }
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Json{{"message", "The macro was deleted."}});
}

void Categories(Call& call) {
  Json list = Json::array();
  for (const Category& c : kCategories)
    list.push_back(Json{{"id", c.id}, {"name", c.name}, {"description", c.description}});
  call.Reply(200, Json{{"categories", std::move(list)}});
}

void Chat(Call& call) {
  std::vector<std::string> messages;
  std::optional<int64_t> macro_id;
  base::json::RecordReader r("ChatWithMacroRequest");
  r.Custom("messages", TextList("ChatWithMacroRequest.messages", &messages))
      .Custom("macro_id", OptionalInt("ChatWithMacroRequest.macro_id", &macro_id));
  if (!call.ReadBody(r)) return;
  if (messages.empty()) return call.Refuse(400, "at least one message is required", Json{{"field", "messages"}});
  Json* macro =
      macro_id && *macro_id > 0 ? Handlers::Find(call.server, "macros", static_cast<uint64_t>(*macro_id)) : nullptr;
  if (macro == nullptr || macro->value("owner", uint64_t{0}) != call.user) {
    return call.Refuse(404, fmt::format("macro {} not found", macro_id.value_or(0)));
  }
  // There is no assistant behind the local server: the answer says so, so
  // that the conversation's plumbing can still be exercised.
  call.Reply(200, Json{{"message", kNoAssistantReply}});
}

void Execute(Call& call) {
  Json* macro = OwnMacro(call, 1);
  if (macro == nullptr) return;
  Server& s = call.server;
  if (macro->value("macro_type", "") == "subroutine") {
    return call.Refuse(400, "a subroutine runs only through the macro that calls it");
  }
  MacroGraph graph;
  graph.id = macro->value("id", uint64_t{0});
  graph.name = macro->value("name", "");
  graph.description = macro->value("description", "");
  graph.target_device = macro->value("target_device", "");
  graph.blocks = macro->value("blocks", Json::object());
  for (const Json* sub : SubroutinesOf(s, graph.id)) {
    graph.subroutines.push_back(
        SubroutineGraph{sub->value("id", uint64_t{0}), sub->value("name", ""), sub->value("blocks", Json::object())});
  }
  const uint64_t owner = call.user;
  auto document = TranslateMacro(graph, [&](int64_t id) -> std::optional<AssetRecord> {
    const Json* image = id > 0 ? Handlers::Find(s, "images", static_cast<uint64_t>(id)) : nullptr;
    if (image == nullptr || image->value("owner", uint64_t{0}) != owner) return std::nullopt;
    return AssetRecord{image->value("name", ""), Handlers::ImageDto(s, *image)["url"].get<std::string>(),
                       image->value("md5", "")};
  });
  if (!document) return call.Refuse(400, document.error().What(), Json{{"code", "translation_failed"}});
  call.Reply(200, *document);
}

void CreateSubroutine(Call& call) {
  Json* macro = OwnMacro(call, 1);
  if (macro == nullptr) return;
  if (macro->value("macro_type", "") == "subroutine") return call.Refuse(400, "a subroutine cannot have subroutines");
  std::string name, description;
  std::optional<Json> instructions;
  base::json::RecordReader r("CreateSubroutineRequest");
  r.Text("name", &name).Text("description", &description).Custom("ai_instructions", AnyValue(&instructions));
  if (!call.ReadBody(r)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  Server& s = call.server;
  const uint64_t id = Handlers::NextId(s, "macros");
  Json& sub = Handlers::Collection(s, "macros")[fmt::format("{}", id)] =
      Json{{"id", id},
           {"owner", call.user},
           {"parent_id", macro->value("id", uint64_t{0})},
           {"name", name},
           {"description", description},
           {"target_device", macro->value("target_device", "")},
           // No keys: the workbench gives a new subroutine its first graph.
           {"blocks", Json::object()},
           {"ai_instructions", instructions && instructions->is_string() ? *instructions : Json(nullptr)},
           {"macro_type", "subroutine"},
           {"is_owned", true},
           {"created_at", NowText()},
           {"updated_at", NowText()}};
  if (!Handlers::Commit(call)) return;
  call.Reply(201, Handlers::SubRoutineDto(sub));
}

Json* OwnSubroutine(Call& call) {
  Json* sub = OwnMacro(call, 1);
  if (sub == nullptr) return nullptr;
  if (sub->value("macro_type", "") != "subroutine") {
    call.Refuse(404, fmt::format("subroutine {} not found", sub->value("id", 0)));
    return nullptr;
  }
  return sub;
}

void RenameSubroutine(Call& call) {
  Json* sub = OwnSubroutine(call);
  if (sub == nullptr) return;
  std::string name;
  base::json::RecordReader r("RenameSubroutineRequest");
  r.Text("name", &name);
  if (!call.ReadBody(r)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  (*sub)["name"] = name;
  (*sub)["updated_at"] = NowText();
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Handlers::SubRoutineDto(*sub));
}

void DeleteSubroutine(Call& call) {
  Json* sub = OwnSubroutine(call);
  if (sub == nullptr) return;
  Server& s = call.server;
  const uint64_t id = sub->value("id", uint64_t{0});
  const uint64_t parent = sub->value("parent_id", uint64_t{0});
  Json used_in = Json::array();
  if (Json* macro = Handlers::Find(s, "macros", parent); macro != nullptr && Calls((*macro)["blocks"], id)) {
    used_in.push_back(macro->value("name", ""));
  }
  for (Json* other : SubroutinesOf(s, parent)) {
    if (other->value("id", uint64_t{0}) != id && Calls((*other)["blocks"], id))
      used_in.push_back(other->value("name", ""));
  }
  if (!used_in.empty()) {
    return call.Refuse(409, "the subroutine is still called", Json{{"used_in", std::move(used_in)}});
  }
  Handlers::Collection(s, "macros").erase(fmt::format("{}", id));
  if (!Handlers::Commit(call)) return;
  call.res.status = 204;
}

}  // namespace

Json Handlers::SubRoutineDto(const Json& sub) {
  return Json{{"id", sub.value("id", 0)},
              {"name", sub.value("name", "")},
              {"description", sub.value("description", "")},
              {"blocks", sub.value("blocks", Json::object())},
              {"macro_type", "subroutine"}};
}

Json Handlers::MacroDto(Server& s, const Json& macro, uint64_t viewer) {
  Json out{{"blocks", macro.value("blocks", Json())},
           {"name", macro.value("name", "")},
           {"description", macro.value("description", "")},
           {"target_device", macro.value("target_device", "")},
           {"id", macro.value("id", 0)},
           {"category_id", macro.value("category_id", Json())}};
  if (auto category = IntMember(macro, "category_id")) {
    if (const Category* c = FindCategory(static_cast<uint64_t>(*category))) out["category_name"] = c->name;
  }
  if (macro.value("macro_type", "") == "program") {
    Json subs = Json::array();
    for (Json* sub : SubroutinesOf(s, macro.value("id", uint64_t{0}))) subs.push_back(SubRoutineDto(*sub));
    if (!subs.empty()) out["subroutines"] = std::move(subs);
  }
  out["macro_type"] = macro.value("macro_type", "program");
  if (!macro.value("marketplace_id", Json()).is_null()) out["marketplace_id"] = macro["marketplace_id"];
  out["is_owned"] = macro.value("is_owned", true) && macro.value("owner", uint64_t{0}) == viewer;
  return out;
}

void Handlers::Macros(Server& s) {
  Add(s, "POST", "/api/macros/?", true, CreateMacro);
  Add(s, "GET", "/api/macros/?", true, ListMacros);
  Add(s, "GET", "/api/macros/categories", true, Categories);
  Add(s, "POST", "/api/macros/chat", true, Chat);
  Add(s, "GET", R"(/api/macros/([0-9]+))", true, GetMacro);
  Add(s, "PUT", R"(/api/macros/([0-9]+))", true, UpdateMacro);
  Add(s, "DELETE", R"(/api/macros/([0-9]+))", true, DeleteMacro);
  Add(s, "GET", R"(/api/macros/([0-9]+)/execute)", true, Execute);
  Add(s, "POST", R"(/api/macros/([0-9]+)/subroutines)", true, CreateSubroutine);
  Add(s, "PATCH", R"(/api/macros/subroutines/([0-9]+)/rename)", true, RenameSubroutine);
  Add(s, "DELETE", R"(/api/macros/subroutines/([0-9]+))", true, DeleteSubroutine);
}

}  // namespace standin

// The marketplace: listings of published macros, their versions, downloads
// into a user's own macros and updates of those copies.
#include <fmt/format.h>

#include <map>

#include "standin/server_internal.h"

namespace standin {

namespace {

using Call = Server::Call;

Json VersionDto(const Json& v) {
  Json out{{"id", v.value("id", 0)},
           {"listing_id", v.value("listing_id", 0)},
           {"version_number", v.value("version_number", 0)},
           {"change_log", v.value("change_log", "")},
           {"description", v.value("description", "")},
           {"release_date", v.value("release_date", "")},
           {"is_deprecated", v.value("is_deprecated", false)}};
  if (!v.value("deprecation_reason", "").empty()) out["deprecation_reason"] = v["deprecation_reason"];
  return out;
}

std::vector<Json*> VersionsOf(Server& s, uint64_t listing) {
  std::vector<Json*> out;
  for (auto& [key, v] : Handlers::Collection(s, "versions").items()) {
    if (v.value("listing_id", uint64_t{0}) == listing) out.push_back(&v);
  }
  return out;
}

Json* CurrentVersion(Server& s, const Json& listing) {
  for (Json* v : VersionsOf(s, listing.value("id", uint64_t{0}))) {
    if (v->value("version_number", 0) == listing.value("current_version", 0)) return v;
  }
  return nullptr;
}

// The viewer's downloaded copy of a listing.
Json* CopyOf(Server& s, uint64_t listing, uint64_t viewer) {
  for (auto& [key, m] : Handlers::Collection(s, "macros").items()) {
    if (m.value("owner", uint64_t{0}) == viewer && IntMember(m, "marketplace_id") == static_cast<int64_t>(listing) &&
        !m.value("is_owned", true)) {
      return &m;
    }
  }
  return nullptr;
}

std::string OwnerName(const Json* user) {
  if (user == nullptr) return "";
  std::string name = user->value("first_name", "");
  std::string last = user->value("last_name", "");
  if (!last.empty()) name += (name.empty() ? "" : " ") + last;
  return name.empty() ? user->value("email", "") : name;
}

const char* CategoryName(int64_t id) {
  static const std::map<int64_t, const char*> kNames = {
      {1, "Games"}, {2, "Productivity"}, {3, "Social Media"}, {4, "Testing"}, {5, "Utilities"}};
  auto it = kNames.find(id);
  return it == kNames.end() ? nullptr : it->second;
}

Json ItemDto(Server& s, const Json& l, uint64_t viewer, bool detailed) {
  const uint64_t id = l.value("id", uint64_t{0});
  const Json* owner = Handlers::Find(s, "users", l.value("owner", uint64_t{0}));
  const Json* copy = CopyOf(s, id, viewer);
  const int64_t copy_version = copy != nullptr ? copy->value("marketplace_version", int64_t{0}) : 0;
  Json out{{"id", id},
           {"name", l.value("name", "")},
           {"description", l.value("description", "")},
           {"owner_id", l.value("owner", 0)},
           {"owner_name", OwnerName(owner)}};
  if (detailed) out["owner_email"] = owner != nullptr ? owner->value("email", "") : "";
  out["category_id"] = l.value("category_id", Json());
  if (auto c = IntMember(l, "category_id"); c && CategoryName(*c) != nullptr) out["category_name"] = CategoryName(*c);
  out["current_version"] = l.value("current_version", 0);
  if (Json* v = CurrentVersion(s, l)) out["current_version_data"] = VersionDto(*v);
  if (detailed) {
    Json versions = Json::array();
    for (Json* v : VersionsOf(s, id)) versions.push_back(VersionDto(*v));
    if (!versions.empty()) out["versions"] = std::move(versions);
    out["created_at"] = l.value("created_at", "");
    out["updated_at"] = l.value("updated_at", "");
  }
  out["download_count"] = l.value("download_count", 0);
  out["tags"] = Json{{"tags", l.value("tags", Json::array())}};
  out["target_device"] = l.value("target_device", "");
  out["user_owns_this"] = l.value("owner", uint64_t{0}) == viewer;
  out["user_downloaded_this"] = copy != nullptr;
  out["update_available"] = copy != nullptr && copy_version < l.value("current_version", int64_t{0});
  if (copy_version != 0) out["user_version_number"] = copy_version;
  return out;
}

bool Visible(const Json& l, uint64_t viewer) {
  return l.value("published", true) || l.value("owner", uint64_t{0}) == viewer;
}

Json* VisibleListing(Call& call, std::optional<uint64_t> id) {
  if (!id) return nullptr;
  Json* l = Handlers::Find(call.server, "listings", *id);
  if (l == nullptr || !Visible(*l, call.user)) {
    call.Refuse(404, fmt::format("listing {} not found", *id));
    return nullptr;
  }
  return l;
}

Json* OwnListing(Call& call, std::optional<uint64_t> id) {
  Json* l = VisibleListing(call, id);
  if (l != nullptr && l->value("owner", uint64_t{0}) != call.user) {
    call.Refuse(403, "only the publisher may change this listing");
    return nullptr;
  }
  return l;
}

// The caller's own (not downloaded) program.
Json* SourceMacro(Call& call, int64_t id) {
  Json* m = id > 0 ? Handlers::Find(call.server, "macros", static_cast<uint64_t>(id)) : nullptr;
  if (m == nullptr || m->value("owner", uint64_t{0}) != call.user || m->value("macro_type", "") != "program") {
    call.Refuse(404, fmt::format("macro {} not found", id));
    return nullptr;
  }
  if (!m->value("is_owned", true)) {
    call.Refuse(403, "a macro downloaded from the marketplace cannot be published");
    return nullptr;
  }
  return m;
}

// A new version of `listing` holding what `macro` and its subroutines are now.
void AddVersion(Server& s, Json& listing, const Json& macro, const std::string& change_log) {
  Json subs = Json::array();
  for (auto& [key, m] : Handlers::Collection(s, "macros").items()) {
    if (m.value("macro_type", "") == "subroutine" &&
        m.value("parent_id", uint64_t{0}) == macro.value("id", uint64_t{0})) {
      subs.push_back(Json{{"old_id", m["id"]},
                          {"name", m.value("name", "")},
                          {"description", m.value("description", "")},
                          {"blocks", m.value("blocks", Json::object())}});
    }
  }
  const int64_t number = listing.value("current_version", int64_t{0}) + 1;
  const uint64_t id = Handlers::NextId(s, "versions");
  Handlers::Collection(s, "versions")[fmt::format("{}", id)] =
      Json{{"id", id},
           {"listing_id", listing["id"]},
           {"version_number", number},
           {"change_log", change_log},
           {"description", listing.value("description", "")},
           {"release_date", NowText()},
           {"is_deprecated", false},
           {"snapshot",
            {{"target_device", macro.value("target_device", "")},
             {"blocks", macro.value("blocks", Json::object())},
             {"subroutines", std::move(subs)}}}};
  listing["current_version"] = number;
  listing["target_device"] = macro.value("target_device", "");
  listing["updated_at"] = NowText();
}

// Subroutine blocks in `blocks` call their subroutines by identifier: a copy
// calls the copies.
void RemapCalls(Json& blocks, const std::map<int64_t, uint64_t>& ids) {
  if (!blocks.is_object() || !blocks.contains("nodes") || !blocks["nodes"].is_array()) return;
  for (Json& n : blocks["nodes"]) {
    if (TextOr(n, "type") != "subroutine" || !n.contains("data") || !n["data"].contains("blockConfig")) continue;
    Json& config = n["data"]["blockConfig"];
    const Json* sid = Member(config, "subroutineId");
    if (sid == nullptr) continue;
    std::optional<int64_t> old = IntOf(*sid);
    if (!old && sid->is_string()) {
      try {
        old = std::stoll(sid->get<std::string>());
      } catch (...) {
      }
    }
    if (!old) continue;
    auto it = ids.find(*old);
    if (it != ids.end()) config["subroutineId"] = it->second;
  }
}

// Replaces what `copy` holds (its graph and subroutines) with `version`.
void ApplyVersion(Server& s, const Json& copy_record, const Json& version) {
  // Erasing and adding records moves the others: only these copies are used.
  const uint64_t copy_id = copy_record.value("id", uint64_t{0});
  const Json owner = copy_record.value("owner", Json());
  Json& macros = Handlers::Collection(s, "macros");
  for (auto it = macros.begin(); it != macros.end();) {
    if (it->value("macro_type", "") == "subroutine" && it->value("parent_id", uint64_t{0}) == copy_id) {
      it = macros.erase(it);
    } else {
      ++it;
    }
  }
  const Json& snapshot = version["snapshot"];
  std::map<int64_t, uint64_t> ids;
  std::vector<Json> subs;
  for (const Json& sub : snapshot.value("subroutines", Json::array())) {
    const uint64_t id = Handlers::NextId(s, "macros");
    ids[sub.value("old_id", int64_t{0})] = id;
    subs.push_back(Json{{"id", id},
                        {"owner", owner},
                        {"parent_id", copy_id},
                        {"name", sub.value("name", "")},
                        {"description", sub.value("description", "")},
                        {"target_device", snapshot.value("target_device", "")},
                        {"blocks", sub.value("blocks", Json::object())},
                        {"macro_type", "subroutine"},
                        {"is_owned", false},
                        {"created_at", NowText()},
                        {"updated_at", NowText()}});
  }
  for (Json& sub : subs) {
    RemapCalls(sub["blocks"], ids);
    const std::string key = fmt::format("{}", sub.value("id", 0));
    macros[key] = std::move(sub);
  }
  // `copy` may have moved while the collection changed: look it up again.
  Json& target = macros[fmt::format("{}", copy_id)];
  target["blocks"] = snapshot.value("blocks", Json::object());
  RemapCalls(target["blocks"], ids);
  target["target_device"] = snapshot.value("target_device", "");
  target["marketplace_version"] = version.value("version_number", 0);
  target["updated_at"] = NowText();
}

void List(Call& call) {
  const std::string name = call.Query("name");
  const std::string by = call.Query("published_by");
  const std::string category = call.Query("category_id_str");
  if (!by.empty() && by != "all" && by != "my_items") {
    return call.Refuse(400, fmt::format("published_by must be \"all\" or \"my_items\", not \"{}\"", by));
  }
  std::optional<int64_t> category_id;
  if (!category.empty()) {
    try {
      size_t used = 0;
      category_id = std::stoll(category, &used);
      if (used != category.size()) throw std::invalid_argument("");
    } catch (...) {
      return call.Refuse(400, fmt::format("category_id_str must be a category identifier, not \"{}\"", category));
    }
  }
  std::vector<Json> rows;
  for (const auto& [key, l] : Handlers::Collection(call.server, "listings").items()) {
    if (!Visible(l, call.user)) continue;
    if (by == "my_items" && l.value("owner", uint64_t{0}) != call.user) continue;
    if (category_id && IntMember(l, "category_id") != category_id) continue;
    if (!ContainsFold(l.value("name", ""), name)) continue;
    rows.push_back(ItemDto(call.server, l, call.user, false));
  }
  if (!SortRows(call, &rows, {"name", "created_at", "download_count", "id"}, "-download_count")) return;
  if (auto page = Paginate(call, std::move(rows))) call.Reply(200, *page);
}

void Get(Call& call) {
  if (Json* l = VisibleListing(call, call.PathId(1))) call.Reply(200, ItemDto(call.server, *l, call.user, true));
}

void Publish(Call& call) {
  std::optional<int64_t> macro_id;
  std::string name, description, change_log;
  std::vector<std::string> tags;
  base::json::RecordReader r("PublishMacroDTO");
  r.Custom("macro_id", OptionalInt("PublishMacroDTO.macro_id", &macro_id))
      .Text("name", &name)
      .Text("description", &description)
      .Text("change_log", &change_log)
      .Custom("tags", TextList("PublishMacroDTO.tags", &tags));
  if (!call.ReadBody(r)) return;
  Json* macro = SourceMacro(call, macro_id.value_or(0));
  if (macro == nullptr) return;
  Server& s = call.server;
  for (const auto& [key, l] : Handlers::Collection(s, "listings").items()) {
    if (IntMember(l, "macro_id") == macro_id) {
      return call.Refuse(409, fmt::format("the macro is already published as listing {}", l.value("id", 0)));
    }
  }
  const uint64_t id = Handlers::NextId(s, "listings");
  Json& l = Handlers::Collection(s, "listings")[fmt::format("{}", id)] =
      Json{{"id", id},
           {"owner", call.user},
           {"macro_id", *macro_id},
           {"name", name.empty() ? macro->value("name", "") : name},
           {"description", description.empty() ? macro->value("description", "") : description},
           {"category_id", macro->value("category_id", Json())},
           {"tags", tags},
           {"published", true},
           {"download_count", 0},
           {"current_version", 0},
           {"created_at", NowText()},
           {"updated_at", NowText()}};
  AddVersion(s, l, *macro, change_log);
  if (!Handlers::Commit(call)) return;
  call.Reply(201, ItemDto(s, l, call.user, false));
}

void Update(Call& call) {
  auto path_id = call.PathId(1);
  Json* l = OwnListing(call, path_id);
  if (l == nullptr) return;
  std::optional<int64_t> listing_id, macro_id, category_id;
  std::string name, description, change_log;
  std::vector<std::string> tags;
  bool tags_given = false;
  std::optional<Json> published;
  base::json::RecordReader r("UpdatePublishedMacroDTO");
  r.Custom("listing_id", OptionalInt("UpdatePublishedMacroDTO.listing_id", &listing_id))
      .Custom("macro_id", OptionalInt("UpdatePublishedMacroDTO.macro_id", &macro_id))
      .Text("name", &name)
      .Text("description", &description)
      .Custom("category_id", OptionalInt("UpdatePublishedMacroDTO.category_id", &category_id))
      .Custom("tags",
              [&](const base::json::Node& n) {
                tags_given = !n.IsNull();
                return TextList("UpdatePublishedMacroDTO.tags", &tags)(n);
              })
      .Custom("published", AnyValue(&published))
      .Text("change_log", &change_log);
  if (!call.ReadBody(r)) return;
  if (listing_id && *listing_id != 0 && *listing_id != static_cast<int64_t>(*path_id)) {
    return call.Refuse(400, "listing_id does not match the path");
  }
  if (published && !published->is_null() && !published->is_boolean()) {
    return call.Refuse(400, "published must be true, false or null");
  }
  if (category_id && CategoryName(*category_id) == nullptr) {
    return call.Refuse(400, fmt::format("no category has the identifier {}", *category_id));
  }
  Json* macro = nullptr;
  if (macro_id && *macro_id != 0) {
    macro = SourceMacro(call, *macro_id);
    if (macro == nullptr) return;
    (*l)["macro_id"] = *macro_id;
  }
  if (!name.empty()) (*l)["name"] = name;
  if (!description.empty()) (*l)["description"] = description;
  if (category_id) (*l)["category_id"] = *category_id;
  if (tags_given) (*l)["tags"] = tags;
  if (published && published->is_boolean()) (*l)["published"] = *published;
  (*l)["updated_at"] = NowText();
  if (!change_log.empty()) {
    if (macro == nullptr) macro = Handlers::Find(call.server, "macros", l->value("macro_id", uint64_t{0}));
    if (macro == nullptr) return call.Refuse(400, "the listing's macro no longer exists: name one in macro_id");
    AddVersion(call.server, *l, *macro, change_log);
  }
  if (!Handlers::Commit(call)) return;
  call.Reply(200, ItemDto(call.server, *l, call.user, false));
}

void Download(Call& call) {
  std::optional<int64_t> listing_id;
  base::json::RecordReader r("DownloadMacroDTO");
  r.Custom("listing_id", OptionalInt("DownloadMacroDTO.listing_id", &listing_id));
  if (!call.ReadBody(r)) return;
  if (!listing_id || *listing_id < 1) return call.Refuse(400, "listing_id is required");
  Json* l = VisibleListing(call, static_cast<uint64_t>(*listing_id));
  if (l == nullptr) return;
  Server& s = call.server;
  if (l->value("owner", uint64_t{0}) == call.user) return call.Refuse(400, "this listing is your own macro");
  if (CopyOf(s, static_cast<uint64_t>(*listing_id), call.user) != nullptr) {
    return call.Refuse(409, "you have downloaded this macro already; update it instead");
  }
  Json* version = CurrentVersion(s, *l);
  if (version == nullptr) return call.Refuse(409, "the listing has no version to download");
  const uint64_t id = Handlers::NextId(s, "macros");
  Json copy{{"id", id},
            {"owner", call.user},
            {"name", l->value("name", "")},
            {"description", l->value("description", "")},
            {"target_device", ""},
            {"blocks", Json::object()},
            {"category_id", l->value("category_id", Json())},
            {"ai_instructions", nullptr},
            {"macro_type", "program"},
            {"marketplace_id", *listing_id},
            {"is_owned", false},
            {"created_at", NowText()},
            {"updated_at", NowText()}};
  Handlers::Collection(s, "macros")[fmt::format("{}", id)] = std::move(copy);
  ApplyVersion(s, *Handlers::Find(s, "macros", id), *version);
  (*l)["download_count"] = l->value("download_count", 0) + 1;
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Json{{"status", true}, {"message", "The macro was added to your macros."}});
}

void UpdateCopy(Call& call) {
  auto path_id = call.PathId(1);
  if (!path_id) return;
  std::optional<int64_t> macro_id;
  base::json::RecordReader r("UpdateMacroVersionDTO");
  r.Custom("macro_id", OptionalInt("UpdateMacroVersionDTO.macro_id", &macro_id));
  if (!call.ReadBody(r)) return;
  if (macro_id && *macro_id != 0 && *macro_id != static_cast<int64_t>(*path_id)) {
    return call.Refuse(400, "macro_id does not match the path");
  }
  Server& s = call.server;
  Json* copy = Handlers::Find(s, "macros", *path_id);
  if (copy == nullptr || copy->value("owner", uint64_t{0}) != call.user) {
    return call.Refuse(404, fmt::format("macro {} not found", *path_id));
  }
  auto listing_id = IntMember(*copy, "marketplace_id");
  if (!listing_id || copy->value("is_owned", true))
    return call.Refuse(400, "the macro does not come from the marketplace");
  Json* l = Handlers::Find(s, "listings", static_cast<uint64_t>(*listing_id));
  Json* version = l != nullptr ? CurrentVersion(s, *l) : nullptr;
  if (version == nullptr) return call.Refuse(404, "the macro's listing is no longer on the marketplace");
  if (copy->value("marketplace_version", int64_t{0}) >= version->value("version_number", int64_t{0})) {
    return call.Reply(
        200,
        Json{{"status", true},
             {"message", fmt::format("The macro is up to date (version {}).", version->value("version_number", 0))}});
  }
  ApplyVersion(s, *copy, *version);
  if (!Handlers::Commit(call)) return;
  call.Reply(
      200, Json{{"status", true},
                {"message", fmt::format("The macro was updated to version {}.", version->value("version_number", 0))}});
}

void Unpublish(Call& call) {
  Json* l = OwnListing(call, call.PathId(1));
  if (l == nullptr) return;
  const uint64_t id = l->value("id", uint64_t{0});
  Json& versions = Handlers::Collection(call.server, "versions");
  for (auto it = versions.begin(); it != versions.end();) {
    if (it->value("listing_id", uint64_t{0}) == id) {
      it = versions.erase(it);
    } else {
      ++it;
    }
  }
  Handlers::Collection(call.server, "listings").erase(fmt::format("{}", id));
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Json{{"message", "The macro was removed from the marketplace."}});
}

void ListVersions(Call& call) {
  Json* l = VisibleListing(call, call.PathId(1));
  if (l == nullptr) return;
  std::vector<Json> rows;
  for (Json* v : VersionsOf(call.server, l->value("id", uint64_t{0}))) rows.push_back(VersionDto(*v));
  if (!SortRows(call, &rows, {"version_number", "release_date", "id"}, "-version_number")) return;
  if (auto page = Paginate(call, std::move(rows))) call.Reply(200, *page);
}

Json* VisibleVersion(Call& call) {
  auto id = call.PathId(1);
  if (!id) return nullptr;
  Json* v = Handlers::Find(call.server, "versions", *id);
  Json* l = v != nullptr ? Handlers::Find(call.server, "listings", v->value("listing_id", uint64_t{0})) : nullptr;
  if (l == nullptr || !Visible(*l, call.user)) {
    call.Refuse(404, fmt::format("version {} not found", *id));
    return nullptr;
  }
  return v;
}

void GetVersion(Call& call) {
  if (Json* v = VisibleVersion(call)) call.Reply(200, VersionDto(*v));
}

void Deprecate(Call& call) {
  Json* v = VisibleVersion(call);
  if (v == nullptr) return;
  std::optional<int64_t> version_id;
  std::string reason;
  base::json::RecordReader r("DeprecateVersionDTO");
  r.Custom("version_id", OptionalInt("DeprecateVersionDTO.version_id", &version_id)).Text("reason", &reason);
  if (!call.ReadBody(r)) return;
  if (version_id && *version_id != 0 && *version_id != v->value("id", int64_t{0})) {
    return call.Refuse(400, "version_id does not match the path");
  }
  Json* l = Handlers::Find(call.server, "listings", v->value("listing_id", uint64_t{0}));
  if (l->value("owner", uint64_t{0}) != call.user)
    return call.Refuse(403, "only the publisher may deprecate a version");
  (*v)["is_deprecated"] = true;
  (*v)["deprecation_reason"] = reason;
  if (!Handlers::Commit(call)) return;
  call.Reply(200, VersionDto(*v));
}

}  // namespace

void Handlers::Marketplace(Server& s) {
  Add(s, "GET", "/api/marketplace/?", true, List);
  Add(s, "POST", "/api/marketplace/publish", true, Publish);
  Add(s, "POST", "/api/marketplace/download/?", true, Download);
  Add(s, "POST", R"(/api/marketplace/update/([0-9]+))", true, UpdateCopy);
  Add(s, "GET", R"(/api/marketplace/versions/([0-9]+))", true, GetVersion);
  Add(s, "POST", R"(/api/marketplace/versions/([0-9]+)/deprecate)", true, Deprecate);
  Add(s, "GET", R"(/api/marketplace/([0-9]+))", true, Get);
  Add(s, "PUT", R"(/api/marketplace/([0-9]+))", true, Update);
  Add(s, "DELETE", R"(/api/marketplace/([0-9]+))", true, Unpublish);
  Add(s, "GET", R"(/api/marketplace/([0-9]+)/versions)", true, ListVersions);
}

}  // namespace standin

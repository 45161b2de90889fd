// Device groups and their emulator devices.
#include <fmt/format.h>

#include "standin/server_internal.h"

namespace standin {

namespace {

using Call = Server::Call;

Json DeviceDto(Server& s, const Json& d) {
  Json macro = nullptr;
  if (auto id = IntMember(d, "macro_id")) {
    if (const Json* m = Handlers::Find(s, "macros", static_cast<uint64_t>(*id))) {
      macro = Json{{"name", m->value("name", "")}, {"id", *id}};
    }
  }
  return Json{{"macro_id", d.value("macro_id", Json())},
              {"group_id", d.value("group_id", Json())},
              {"macro", std::move(macro)},
              {"config", d.value("config", Json::object())},
              {"name", d.value("name", "")},
              {"port", d.value("port", 0)},
              {"id", d.value("id", 0)},
              {"run_count", d.value("run_count", 1)}};
}

Json GroupDto(Server& s, const Json& g) {
  Json devices = Json::array();
  for (const auto& [key, d] : Handlers::Collection(s, "devices").items()) {
    if (IntMember(d, "group_id") == IntMember(g, "id")) devices.push_back(DeviceDto(s, d));
  }
  const size_t count = devices.size();
  return Json{{"name", g.value("name", "")},
              {"description", g.value("description", "")},
              {"created_at", g.value("created_at", "")},
              {"updated_at", g.value("updated_at", "")},
              {"devices", std::move(devices)},
              {"no_of_devices", count},
              {"id", g.value("id", 0)}};
}

Json* Owned(Call& call, const char* kind, const char* noun, std::optional<uint64_t> id) {
  if (!id) return nullptr;
  Json* record = Handlers::Find(call.server, kind, *id);
  if (record == nullptr || record->value("owner", uint64_t{0}) != call.user) {
    call.Refuse(404, fmt::format("{} {} not found", noun, *id));
    return nullptr;
  }
  return record;
}

// Checks the references and values a device request may carry.
bool CheckDevice(Call& call, const std::optional<int64_t>& macro_id, const std::optional<int64_t>& group_id,
                 const std::optional<int64_t>& port, const std::optional<int64_t>& run_count) {
  if (port && (*port < 1 || *port > 65535)) {
    call.Refuse(400, "port must lie between 1 and 65535", Json{{"field", "port"}});
    return false;
  }
  if (run_count && *run_count < 1) {
    call.Refuse(400, "run_count must be at least 1", Json{{"field", "run_count"}});
    return false;
  }
  if (macro_id) {
    const Json* m = *macro_id > 0 ? Handlers::Find(call.server, "macros", static_cast<uint64_t>(*macro_id)) : nullptr;
    if (m == nullptr || m->value("owner", uint64_t{0}) != call.user || m->value("macro_type", "") != "program") {
      call.Refuse(400, fmt::format("macro {} not found", *macro_id), Json{{"field", "macro_id"}});
      return false;
    }
  }
  if (group_id) {
    const Json* g = *group_id > 0 ? Handlers::Find(call.server, "groups", static_cast<uint64_t>(*group_id)) : nullptr;
    if (g == nullptr || g->value("owner", uint64_t{0}) != call.user) {
      call.Refuse(400, fmt::format("group {} not found", *group_id), Json{{"field", "group_id"}});
      return false;
    }
  }
  return true;
}

bool CheckConfig(Call& call, const std::optional<Json>& config) {
  if (config && !config->is_null() && !config->is_object()) {
    call.Refuse(400, "config must be an object", Json{{"field", "config"}});
    return false;
  }
  return true;
}

void CreateDevice(Call& call) {
  std::optional<int64_t> macro_id, group_id, port;
  std::optional<Json> config;
  std::string name;
  base::json::RecordReader r("CreateEmulatorDeviceRequest");
  r.Custom("macro_id", OptionalInt("CreateEmulatorDeviceRequest.macro_id", &macro_id))
      .Custom("group_id", OptionalInt("CreateEmulatorDeviceRequest.group_id", &group_id))
      .Custom("config", AnyValue(&config))
      .Text("name", &name)
      .Custom("port", OptionalInt("CreateEmulatorDeviceRequest.port", &port));
  if (!call.ReadBody(r)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  if (!port) return call.Refuse(400, "a port is required", Json{{"field", "port"}});
  if (!CheckDevice(call, macro_id, group_id, port, std::nullopt) || !CheckConfig(call, config)) return;
  Server& s = call.server;
  const uint64_t id = Handlers::NextId(s, "devices");
  Json& d = Handlers::Collection(s, "devices")[fmt::format("{}", id)] =
      Json{{"id", id},
           {"owner", call.user},
           {"name", name},
           {"port", *port},
           {"config", config && config->is_object() ? *config : Json::object()},
           {"macro_id", macro_id ? Json(*macro_id) : Json(nullptr)},
           {"group_id", group_id ? Json(*group_id) : Json(nullptr)},
           {"run_count", 1},
           {"created_at", NowText()}};
  if (!Handlers::Commit(call)) return;
  call.Reply(201, DeviceDto(s, d));
}

void UpdateDevice(Call& call) {
  Json* d = Owned(call, "devices", "device", call.PathId(1));
  if (d == nullptr) return;
  std::optional<int64_t> macro_id, group_id, port, run_count;
  std::optional<Json> config;
  std::string name;
  base::json::RecordReader r("UpdateEmulatorDeviceRequest");
  r.Custom("port", OptionalInt("UpdateEmulatorDeviceRequest.port", &port))
      .Custom("run_count", OptionalInt("UpdateEmulatorDeviceRequest.run_count", &run_count))
      .Custom("macro_id", OptionalInt("UpdateEmulatorDeviceRequest.macro_id", &macro_id))
      .Custom("group_id", OptionalInt("UpdateEmulatorDeviceRequest.group_id", &group_id))
      .Custom("config", AnyValue(&config))
      .Text("name", &name);
  if (!call.ReadBody(r)) return;
  if (!CheckDevice(call, macro_id, group_id, port, run_count) || !CheckConfig(call, config)) return;
  if (port) (*d)["port"] = *port;
  if (run_count) (*d)["run_count"] = *run_count;
  if (macro_id) (*d)["macro_id"] = *macro_id;
  if (group_id) (*d)["group_id"] = *group_id;
  if (config && config->is_object()) (*d)["config"] = *config;
  if (!name.empty()) (*d)["name"] = name;
  if (!Handlers::Commit(call)) return;
  call.Reply(200, DeviceDto(call.server, *d));
}

void DeleteDevice(Call& call) {
  Json* d = Owned(call, "devices", "device", call.PathId(1));
  if (d == nullptr) return;
  Json answer = DeviceDto(call.server, *d);
  Handlers::Collection(call.server, "devices").erase(fmt::format("{}", d->value("id", 0)));
  if (!Handlers::Commit(call)) return;
  call.Reply(200, answer);
}

void CreateGroup(Call& call) {
  std::string name, description;
  base::json::RecordReader r("CreateEmulatorGroupRequest");
  r.Text("name", &name).Text("description", &description);
  if (!call.ReadBody(r)) return;
  if (name.empty()) return call.Refuse(400, "a name is required", Json{{"field", "name"}});
  Server& s = call.server;
  const uint64_t id = Handlers::NextId(s, "groups");
  Json& g = Handlers::Collection(s, "groups")[fmt::format("{}", id)] = Json{{"id", id},
                                                                            {"owner", call.user},
                                                                            {"name", name},
                                                                            {"description", description},
                                                                            {"created_at", NowText()},
                                                                            {"updated_at", NowText()}};
  if (!Handlers::Commit(call)) return;
  call.Reply(201, GroupDto(s, g));
}

void ListGroups(Call& call) {
  const std::string name = call.Query("name");
  const std::string description = call.Query("description");
  std::vector<Json> rows;
  for (const auto& [key, g] : Handlers::Collection(call.server, "groups").items()) {
    if (g.value("owner", uint64_t{0}) != call.user) continue;
    if (!ContainsFold(g.value("name", ""), name) || !ContainsFold(g.value("description", ""), description)) continue;
    rows.push_back(GroupDto(call.server, g));
    // The workbench's list sorts by device count under this name.
    rows.back()["devices_count"] = rows.back()["no_of_devices"];
  }
  if (!SortRows(call, &rows, {"name", "created_at", "updated_at", "id", "no_of_devices", "devices_count"},
                "-created_at")) {
    return;
  }
  for (Json& row : rows) row.erase("devices_count");
  if (auto page = Paginate(call, std::move(rows))) call.Reply(200, *page);
}

void GetGroup(Call& call) {
  if (Json* g = Owned(call, "groups", "group", call.PathId(1))) call.Reply(200, GroupDto(call.server, *g));
}

void UpdateGroup(Call& call) {
  Json* g = Owned(call, "groups", "group", call.PathId(1));
  if (g == nullptr) return;
  std::string name, description;
  base::json::RecordReader r("UpdateEmulatorGroupRequest");
  r.Text("name", &name).Text("description", &description);
  if (!call.ReadBody(r)) return;
  if (!name.empty()) (*g)["name"] = name;
  if (!description.empty()) (*g)["description"] = description;
  (*g)["updated_at"] = NowText();
  if (!Handlers::Commit(call)) return;
  call.Reply(200, GroupDto(call.server, *g));
}

void DeleteGroup(Call& call) {
  Json* g = Owned(call, "groups", "group", call.PathId(1));
  if (g == nullptr) return;
  Server& s = call.server;
  Json answer = GroupDto(s, *g);
  const auto id = IntMember(*g, "id");
  // Devices live only in their group: they go with it.
  Json& devices = Handlers::Collection(s, "devices");
  for (auto it = devices.begin(); it != devices.end();) {
    if (IntMember(*it, "group_id") == id) {
      it = devices.erase(it);
    } else {
      ++it;
    }
  }
  Handlers::Collection(s, "groups").erase(fmt::format("{}", *id));
  if (!Handlers::Commit(call)) return;
  call.Reply(200, answer);
}

}  // namespace

void Handlers::Groups(Server& s) {
  Add(s, "POST", "/api/emulator/devices/?", true, CreateDevice);
  Add(s, "PUT", R"(/api/emulator/devices/([0-9]+))", true, UpdateDevice);
  Add(s, "DELETE", R"(/api/emulator/devices/([0-9]+))", true, DeleteDevice);
  Add(s, "POST", "/api/emulator/groups/?", true, CreateGroup);
  Add(s, "GET", "/api/emulator/groups/?", true, ListGroups);
  Add(s, "GET", R"(/api/emulator/groups/([0-9]+))", true, GetGroup);
  Add(s, "PUT", R"(/api/emulator/groups/([0-9]+))", true, UpdateGroup);
  Add(s, "DELETE", R"(/api/emulator/groups/([0-9]+))", true, DeleteGroup);
}

}  // namespace standin

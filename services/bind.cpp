#include "services/bind.h"

#include <map>
#include <string>
#include <utility>

#include "dto/dto.h"
#include "internal/platform/webview/bind.h"
#include "pkg/types/value_json.h"
#include "services/blocks/flow_json.h"

namespace services {
namespace {

std::vector<webview::Operation> AppOperations(App& app) {
  webview::Operation version;
  version.name = "GetCurrentVersion";
  version.ts_result = "string";
  version.call = [&app](const base::json::Node&) -> base::Result<webview::Json> {
    return webview::Json(app.GetCurrentVersion());
  };
  return {std::move(version), webview::ContextOperation("SetContext"), webview::ContextOperation("Startup")};
}

using webview::Func;
using webview::Json;

// The service a call reaches. The operations keep the services' addresses
// as they were at binding (the program binds after Init; the describing
// tool binds none): a missing one answers with an error.
template <typename T>
T& Get(T* service, std::string_view name) {
  if (service == nullptr) throw std::runtime_error(std::string(name) + " is not available");
  return *service;
}

std::vector<webview::Operation> HelpersOperations(const Services s) {
  return {
      Func("CheckUpdaterVersion", {}, [s] { return Get(s.helpers, "Helpers").CheckUpdaterVersion(); }),
      Func("RunInspector", {}, [s] { return Get(s.helpers, "Helpers").RunInspector(); }),
      Func("SelectImage", {},
           [s]() -> base::Result<Json> {
             auto picked = Get(s.helpers, "Helpers").SelectImage();
             if (!picked) return base::Fail(picked.error());
             return ToJson(*picked);
           }),
      webview::ContextOperation("SetContext"),
  };
}

// Records arrive as JSON values and are read with their own readers.
template <typename T>
base::Result<T> ReadDto(const base::json::Node& node) {
  T value{};
  auto status = dto::ReadJson(node, &value);
  if (!status) return base::Fail(base::Error::Wrap("error parsing arguments: ", status.error()));
  return value;
}

template <typename T>
base::Result<T> ReadFlow(const base::json::Node& node) {
  T value{};
  auto status = blocks::ReadJson(node, &value);
  if (!status) return base::Fail(base::Error::Wrap("error parsing arguments: ", status.error()));
  return value;
}

// A free-form settings or data map; null is an empty one.
base::Result<types::ValueMap> ReadMap(const base::json::Node& node, std::string_view what) {
  if (node.IsNull()) return types::ValueMap{};
  if (node.kind != base::json::Node::Kind::kObject) {
    return base::Fail(base::Error::Wrap("error parsing arguments: ", base::json::MismatchError(node, what, "object")));
  }
  const types::Value value = types::ValueFromJson(node);
  return *value.AsMap();
}

Json MapJson(const types::ValueMap& map) { return types::ValueToOrderedJson(types::Value(map)); }

// Returns the record's JSON, or the error.
template <typename T>
base::Result<Json> Answer(base::Result<T> result) {
  if (!result) return base::Fail(std::move(result.error()));
  return ToJson(*result);
}

std::vector<webview::Operation> MacroOperations(const Services s) {
  using Node = base::json::Node;
  using Result = base::Result<Json>;
  auto m = [s]() -> MacroService& { return Get(s.macros, "MacroService"); };
  return {
      Func("AddMacroBlock", {"blockType", "edge", "data"},
           [m](const std::string& type, const Node& edge, const Node& data) -> base::Status {
             auto e = ReadFlow<blocks::FlowEdge>(edge);
             if (!e) return base::Fail(e.error());
             auto d = ReadMap(data, "data");
             if (!d) return base::Fail(d.error());
             return m().AddMacroBlock(type, *e, *d);
           }),
      Func("AddMacroInputNode", {}, [m] { return m().AddMacroInputNode(); }),
      Func("AddSubRoutineBlock", {"subroutineId", "blockType", "edge", "data"},
           [m](uint64_t id, const std::string& type, const Node& edge, const Node& data) -> base::Status {
             auto e = ReadFlow<blocks::FlowEdge>(edge);
             if (!e) return base::Fail(e.error());
             auto d = ReadMap(data, "data");
             if (!d) return base::Fail(d.error());
             return m().AddSubRoutineBlock(id, type, *e, *d);
           }),
      Func("AddSubRoutineInputNode", {"subroutineId"}, [m](uint64_t id) { return m().AddSubRoutineInputNode(id); }),
      Func("ChatWithMacro", {"request"},
           [m](const Node& request) -> Result {
             auto r = ReadDto<dto::ChatWithMacroRequest>(request);
             if (!r) return base::Fail(r.error());
             return Answer(m().ChatWithMacro(*r));
           }),
      Func("CreateMacro", {"request"},
           [m](const Node& request) -> Result {
             auto r = ReadDto<dto::CreateMacroRequest>(request);
             if (!r) return base::Fail(r.error());
             return Answer(m().CreateMacro(*r));
           }),
      Func("CreateSubroutine", {"request"},
           [m](const Node& request) -> Result {
             auto r = ReadDto<dto::CreateSubroutineRequest>(request);
             if (!r) return base::Fail(r.error());
             return Answer(m().CreateSubroutine(*r));
           }),
      Func("DeleteMacro", {"id"}, [m](uint32_t id) { return m().DeleteMacro(id); }),
      Func("DeleteMacroBlock", {"node"},
           [m](const Node& node) -> base::Status {
             auto n = ReadFlow<blocks::FlowNode>(node);
             if (!n) return base::Fail(n.error());
             return m().DeleteMacroBlock(*n);
           }),
      Func("DeleteSubRoutineBlock", {"subroutineId", "node"},
           [m](uint64_t id, const Node& node) -> base::Status {
             auto n = ReadFlow<blocks::FlowNode>(node);
             if (!n) return base::Fail(n.error());
             return m().DeleteSubRoutineBlock(id, *n);
           }),
      Func("DeleteSubroutine", {"id"}, [m](uint32_t id) { return m().DeleteSubroutine(id); }),
      Func("GetCurrentMacro", {},
           [m]() -> Json {
             auto macro = m().GetCurrentMacro();
             return macro ? ToJson(*macro) : Json(nullptr);
           }),
      Func("GetCurrentMacroBlocks", {}, [m]() -> Result { return Answer(m().GetCurrentMacroBlocks()); }),
      Func("GetMacro", {"id"}, [m](uint32_t id) -> Result { return Answer(m().GetMacro(id)); }),
      Func("GetSubRoutine", {"subroutineId"}, [m](uint64_t id) -> Result { return Answer(m().GetSubRoutine(id)); }),
      Func("GetSubRoutineBlocks", {"subroutineId"},
           [m](uint64_t id) -> Result { return Answer(m().GetSubRoutineBlocks(id)); }),
      Func("GetTranslatedMacro", {"id"}, [m](uint32_t id) -> Result { return Answer(m().GetTranslatedMacro(id)); }),
      Func("InitializeSubroutineBlocksIfEmpty", {}, [m] { m().InitializeSubroutineBlocksIfEmpty(); }),
      Func("ListMacroCategories", {},
           [m]() -> Result {
             auto list = m().ListMacroCategories();
             if (!list) return base::Fail(list.error());
             Json out = Json::array();
             for (const dto::MacroCategoryDto& c : *list) out.push_back(ToJson(c));
             return out;
           }),
      Func("ListMacros", {"filter"},
           [m](const Node& filter) -> Result {
             auto f = ReadDto<dto::GetMacrosDto>(filter);
             if (!f) return base::Fail(f.error());
             return Answer(m().ListMacros(*f));
           }),
      Func("RenameSubroutine", {"id", "name"},
           [m](uint32_t id, const std::string& name) -> Result { return Answer(m().RenameSubroutine(id, name)); }),
      Func("RequestValidationStatus", {}, [m] { m().RequestValidationStatus(); }),
      webview::ContextOperation("SetContext"),
      Func("UpdateMacro", {"id", "request"},
           [m](uint32_t id, const Node& request) -> Result {
             auto r = ReadDto<dto::UpdateMacroRequest>(request);
             if (!r) return base::Fail(r.error());
             return Answer(m().UpdateMacro(id, *r));
           }),
      Func("UpdateMacroBlock", {"node", "settings"},
           [m](const Node& node, const Node& settings) -> base::Status {
             auto n = ReadFlow<blocks::FlowNode>(node);
             if (!n) return base::Fail(n.error());
             auto v = ReadMap(settings, "settings");
             if (!v) return base::Fail(v.error());
             return m().UpdateMacroBlock(*n, *v);
           }),
      Func("UpdateSubRoutine", {"subroutineId", "request"},
           [m](uint64_t id, const Node& request) -> Result {
             auto r = ReadDto<dto::UpdateMacroRequest>(request);
             if (!r) return base::Fail(r.error());
             return Answer(m().UpdateSubRoutine(id, *r));
           }),
      Func("UpdateSubRoutineBlock", {"subroutineId", "node", "settings"},
           [m](uint64_t id, const Node& node, const Node& settings) -> base::Status {
             auto n = ReadFlow<blocks::FlowNode>(node);
             if (!n) return base::Fail(n.error());
             auto v = ReadMap(settings, "settings");
             if (!v) return base::Fail(v.error());
             return m().UpdateSubRoutineBlock(id, *n, *v);
           }),
      Func("UpdateSubRoutineBlocks", {"subroutineId", "blocks"},
           [m](uint64_t id, const Json& blocks) { return m().UpdateSubRoutineBlocks(id, blocks); }),
      Func("UpdateValidationStatus", {}, [m] { m().UpdateValidationStatus(); }),
      Func("ValidateMacroBlock", {"blockType", "settings"},
           [m](const std::string& type, const Node& settings) -> Result {
             auto v = ReadMap(settings, "settings");
             if (!v) return base::Fail(v.error());
             return MapJson(m().ValidateMacroBlock(type, *v));
           }),
  };
}

std::vector<webview::Operation> MarketplaceOperations(const Services s) {
  using Node = base::json::Node;
  using Result = base::Result<Json>;
  auto k = [s]() -> MarketplaceService& { return Get(s.marketplace, "MarketplaceService"); };
  return {
      Func("DeprecateVersion", {"request"},
           [k](const Node& request) -> Result {
             auto r = ReadDto<dto::DeprecateVersionDTO>(request);
             if (!r) return base::Fail(r.error());
             return Answer(k().DeprecateVersion(*r));
           }),
      Func("DownloadMacro", {"request"},
           [k](const Node& request) -> Result {
             auto r = ReadDto<dto::DownloadMacroDTO>(request);
             if (!r) return base::Fail(r.error());
             return Answer(k().DownloadMacro(*r));
           }),
      Func("GetMarketplaceItem", {"id"}, [k](uint32_t id) -> Result { return Answer(k().GetMarketplaceItem(id)); }),
      Func("GetVersion", {"id"}, [k](uint32_t id) -> Result { return Answer(k().GetVersion(id)); }),
      Func("ListMarketplaceItems", {"filter"},
           [k](const Node& filter) -> Result {
             auto f = ReadDto<dto::GetMarketplaceItemsDto>(filter);
             if (!f) return base::Fail(f.error());
             return Answer(k().ListMarketplaceItems(*f));
           }),
      Func("ListVersions", {"listingId", "filter"},
           [k](uint32_t id, const Node& filter) -> Result {
             auto f = ReadDto<dto::VersionFilter>(filter);
             if (!f) return base::Fail(f.error());
             return Answer(k().ListVersions(id, *f));
           }),
      Func("PublishMacro", {"request"},
           [k](const Node& request) -> Result {
             auto r = ReadDto<dto::PublishMacroDTO>(request);
             if (!r) return base::Fail(r.error());
             return Answer(k().PublishMacro(*r));
           }),
      webview::ContextOperation("SetContext"),
      Func("UnpublishMacro", {"id"}, [k](uint32_t id) { return k().UnpublishMacro(id); }),
      Func("UpdateMacro", {"request"},
           [k](const Node& request) -> Result {
             auto r = ReadDto<dto::UpdateMacroVersionDTO>(request);
             if (!r) return base::Fail(r.error());
             return Answer(k().UpdateMacro(*r));
           }),
      Func("UpdatePublishedMacro", {"request"},
           [k](const Node& request) -> Result {
             auto r = ReadDto<dto::UpdatePublishedMacroDTO>(request);
             if (!r) return base::Fail(r.error());
             return Answer(k().UpdatePublishedMacro(*r));
           }),
  };
}

std::vector<webview::Operation> UserImageOperations(const Services s) {
  using Node = base::json::Node;
  using Result = base::Result<Json>;
  auto u = [s]() -> UserImageService& { return Get(s.user_images, "UserImageService"); };
  return {
      Func("DeleteUserImageById", {"id"}, [u](uint64_t id) { return u().DeleteUserImageById(id); }),
      Func("GetUserImageById", {"id"}, [u](uint64_t id) -> Result { return Answer(u().GetUserImageById(id)); }),
      Func("ListUserImages", {"filter"},
           [u](const Node& filter) -> Result {
             auto f = ReadDto<dto::GetUserImagesDto>(filter);
             if (!f) return base::Fail(f.error());
             return Answer(u().ListUserImages(*f));
           }),
      Func("SelectImageAndUploadToLibrary", {},
           [u]() -> Result { return Answer(u().SelectImageAndUploadToLibrary()); }),
      webview::ContextOperation("SetContext"),
      Func("UploadImageToLibrary", {"request"},
           [u](const Node& request) -> Result {
             auto r = ReadDto<dto::CreateUserImageDto>(request);
             if (!r) return base::Fail(r.error());
             return Answer(u().UploadImageToLibrary(*r));
           }),
  };
}

std::vector<webview::Operation> ExecutionOperations(const Services s) {
  auto e = [s]() -> MacroExecutionService& { return Get(s.execution, "MacroExecutionService"); };
  return {
      Func("ClearDeviceLogs", {"deviceId"}, [e](uint32_t id) { e().ClearDeviceLogs(id); }),
      Func("CountRunningDevices", {}, [e] { return e().CountRunningDevices(); }),
      Func("CountRunningDevicesInGroup", {"groupId"}, [e](uint32_t id) { return e().CountRunningDevicesInGroup(id); }),
      Func("GetCurrentGroupStatus", {"groupId"}, [e](uint32_t id) { return e().GetCurrentGroupStatus(id); }),
      Func("IdentifyDesktopScreen", {"displayIndex", "milliseconds"},
           [e](int index, int64_t ms) { return e().IdentifyDesktopScreen(index, ms); }),
      Func("IsDeviceRunning", {"deviceId"}, [e](uint32_t id) { return e().IsDeviceRunning(id); }),
      Func("ListAvailableDesktopScreens", {},
           [e] {
             Json list = Json::array();
             for (const auto& m : e().ListAvailableDesktopScreens()) list.push_back(m);
             return list;
           }),
      webview::ContextOperation("SetContext"),
      Func("Shutdown", {}, [e] { return e().Shutdown(); }),
      Func("StartAllDevicesInGroup", {"groupId"}, [e](uint32_t id) { return e().StartAllDevicesInGroup(id); }),
      Func("StartDesktopDevice", {"macroJson", "macroId", "displayIndex"},
           [e](const std::string& json, uint32_t macro_id, int display) {
             return e().StartDesktopDevice(json, macro_id, display);
           }),
      Func("StartDevice",
           {"deviceId", "groupId", "port", "macroJson", "macroId", "deviceType", "displayIndex", "runCount"},
           [e](uint32_t device, uint32_t group, int64_t port, const std::string& json, uint32_t macro_id,
               const std::string& kind, int display,
               int64_t runs) { return e().StartDevice(device, group, port, json, macro_id, kind, display, runs); }),
      Func("StartEmulatorDevice", {"deviceId", "groupId", "port", "macroJson", "macroId", "runCount", "testMode"},
           [e](uint32_t device, uint32_t group, int64_t port, const std::string& json, uint32_t macro_id, int64_t runs,
               bool test) { return e().StartEmulatorDevice(device, group, port, json, macro_id, runs, test); }),
      Func("StopAllDevicesInGroup", {"groupId"}, [e](uint32_t id) { return e().StopAllDevicesInGroup(id); }),
      Func("StopDevice", {"deviceId"}, [e](uint32_t id) { return e().StopDevice(id); }),
  };
}

std::vector<webview::Operation> PortScannerOperations(const Services s) {
  auto p = [s]() -> EmulatorPortScannerService& { return Get(s.port_scanner, "EmulatorPortScannerService"); };
  return {
      Func("GetPorts", {}, [p] { return p().GetPorts(); }),
      Func("ScanPorts", {}, [p] { return p().ScanPorts(); }),
      webview::ContextOperation("SetContext"),
  };
}

std::vector<webview::Operation> UpdaterOperations(const Services s) {
  auto u = [s]() -> UpdaterService& { return Get(s.updater, "UpdaterService"); };
  return {
      Func("CheckIfUpdaterRedownloadRequired", {"latestVersion"},
           [u](const std::string& v) { return ToJson(u().CheckIfUpdaterRedownloadRequired(v)); }),
      Func("CleanupOldFiles", {}, [u] { u().CleanupOldFiles(); }),
      Func("DownloadApp", {"url", "version"},
           [u](const std::string& url, const std::string& v) { return ToJson(u().DownloadApp(url, v)); }),
      Func("DownloadFileChunked", {"url", "target", "downloadType"},
           [u](const std::string& url, const std::string& target, const std::string& type) {
             return ToJson(u().DownloadFileChunked(url, target, type));
           }),
      Func("DownloadUpdater", {"url"}, [u](const std::string& url) { return ToJson(u().DownloadUpdater(url)); }),
      Func("GetStatus", {}, [u] { return u().GetStatus(); }),
      Func("GetUpdaterVersion", {}, [u] { return u().GetUpdaterVersion(); }),
      Func("IsUpdating", {}, [u] { return u().IsUpdating(); }),
      webview::ContextOperation("SetContext"),
      Func("StartUpdater", {"packagePath"}, [u](const std::string& path) { return ToJson(u().StartUpdater(path)); }),
  };
}

// Records cross as their JSON: arguments read through the records' lenient
// readers, results written in their wire form.
template <typename T>
base::Result<T> Arg(const base::json::Node& node) {
  T value{};
  if (auto st = dto::ReadJson(node, &value); !st)
    return base::Fail(base::Error::Wrap("error parsing arguments: ", st.error()));
  return value;
}

template <typename T>
base::Result<Json> Out(base::Result<T> result) {
  if (!result) return base::Fail(result.error());
  return dto::ToJson(*result);
}

std::vector<webview::Operation> GroupOperations(const Services s) {
  auto g = [s]() -> EmulatorGroupService& { return Get(s.groups, "EmulatorGroupService"); };
  return {
      Func("CreateEmulatorDevice", {"request"},
           [g](const base::json::Node& n) -> base::Result<Json> {
             auto r = Arg<dto::CreateEmulatorDeviceRequest>(n);
             if (!r) return base::Fail(r.error());
             return Out(g().CreateEmulatorDevice(*r));
           }),
      Func("CreateEmulatorGroup", {"request"},
           [g](const base::json::Node& n) -> base::Result<Json> {
             auto r = Arg<dto::CreateEmulatorGroupRequest>(n);
             if (!r) return base::Fail(r.error());
             return Out(g().CreateEmulatorGroup(*r));
           }),
      Func("DeleteEmulatorDevice", {"id"}, [g](const std::string& id) { return g().DeleteEmulatorDevice(id); }),
      Func("DeleteEmulatorGroup", {"id"}, [g](const std::string& id) { return g().DeleteEmulatorGroup(id); }),
      Func("GetEmulatorGroup", {"id"}, [g](const std::string& id) { return Out(g().GetEmulatorGroup(id)); }),
      Func("ListEmulatorGroups", {"filter"},
           [g](const base::json::Node& n) -> base::Result<Json> {
             auto r = Arg<dto::GetEmulatorGroupsDto>(n);
             if (!r) return base::Fail(r.error());
             return Out(g().ListEmulatorGroups(*r));
           }),
      webview::ContextOperation("SetContext"),
      Func("UpdateEmulatorDevice", {"id", "request"},
           [g](const std::string& id, const base::json::Node& n) -> base::Result<Json> {
             auto r = Arg<dto::UpdateEmulatorDeviceRequest>(n);
             if (!r) return base::Fail(r.error());
             return Out(g().UpdateEmulatorDevice(id, *r));
           }),
      Func("UpdateEmulatorGroup", {"id", "request"},
           [g](const std::string& id, const base::json::Node& n) -> base::Result<Json> {
             auto r = Arg<dto::UpdateEmulatorGroupRequest>(n);
             if (!r) return base::Fail(r.error());
             return Out(g().UpdateEmulatorGroup(id, *r));
           }),
  };
}

std::vector<webview::Operation> VersionOperations(const Services s) {
  return {
      Func("CheckForUpdates", {}, [s] { return Out(Get(s.versions, "VersionManagementService").CheckForUpdates()); }),
      webview::ContextOperation("SetContext"),
  };
}

std::vector<webview::Operation> AuthOperations(const Services s) {
  auto a = [s]() -> AuthService& { return Get(s.auth, "AuthService"); };
  return {
      Func("ExchangeCodeForSession", {"code", "state"},
           [a](const std::string& code, const std::string& state) { return a().ExchangeCodeForSession(code, state); }),
      Func("GetCognitoConfig", {},
           [a] {
             const utils::CognitoConfig c = a().GetCognitoConfig();
             return Json{{"UserPoolId", c.UserPoolId},
                         {"ClientId", c.ClientId},
                         {"Domain", c.Domain},
                         {"RedirectSignIn", c.RedirectSignIn},
                         {"RedirectSignOut", c.RedirectSignOut},
                         {"AuthUrl", c.AuthUrl},
                         {"Region", c.Region}};
           }),
      Func("InitiateGoogleSignIn", {}, [a] { return a().InitiateGoogleSignIn(); }),
      Func("LoginWithEmailAndPassword", {"email", "password"},
           [a](const std::string& email, const std::string& password) {
             return a().LoginWithEmailAndPassword(email, password);
           }),
      Func("Logout", {}, [a] { return a().Logout(); }),
      webview::ContextOperation("SetContext"),
      Func("SignupWithEmailAndPassword", {"request"},
           [a](const base::json::Node& node) -> base::Status {
             auto request = Arg<dto::SignupDto>(node);
             if (!request) return base::Fail(std::move(request.error()));
             return a().SignupWithEmailAndPassword(*request);
           }),
      Func("StartLocalServer", {}, [a] { return a().StartLocalServer(); }),
      Func("StopLocalServer", {}, [a] { a().StopLocalServer(); }),
  };
}

std::vector<webview::Operation> UserOperations(const Services s) {
  auto u = [s]() -> UserService& { return Get(s.user, "UserService"); };
  return {
      Func("ActivateUser", {"request"},
           [u](const base::json::Node& node) -> base::Status {
             auto request = Arg<dto::ActivateUserDto>(node);
             if (!request) return base::Fail(std::move(request.error()));
             return u().ActivateUser(*request);
           }),
      Func("GetCurrentUser", {},
           [u] {
             auto user = u().GetCurrentUser();
             return user ? dto::ToJson(*user) : Json(nullptr);
           }),
      Func("RequestPasswordReset", {"email"},
           [u](const std::string& email) { return u().RequestPasswordReset(email); }),
      Func("ResendActivationOtp", {"email"}, [u](const std::string& email) { return u().ResendActivationOtp(email); }),
      Func("ResetPassword", {"request"},
           [u](const base::json::Node& node) -> base::Status {
             auto request = Arg<dto::ResetPasswordDto>(node);
             if (!request) return base::Fail(std::move(request.error()));
             return u().ResetPassword(*request);
           }),
      webview::ContextOperation("SetContext"),
  };
}

}  // namespace

const std::vector<std::string_view>& BindOrder() {
  static const std::vector<std::string_view> order = {
      "App",
      "AuthService",
      "Helpers",
      "MacroService",
      "UserService",
      "UserImageService",
      "EmulatorGroupService",
      "MacroExecutionService",
      "EmulatorPortScannerService",
      "VersionManagementService",
      "UpdaterService",
      "MarketplaceService",
  };
  return order;
}

void BindAll(webview::Bridge& bridge, App& app, const Services& services) {
  // Each service's operations join its entry as they are built.
  std::map<std::string_view, std::vector<webview::Operation>> operations;
  operations["App"] = AppOperations(app);
  operations["AuthService"] = AuthOperations(services);
  operations["Helpers"] = HelpersOperations(services);
  operations["MacroService"] = MacroOperations(services);
  operations["UserImageService"] = UserImageOperations(services);
  operations["MarketplaceService"] = MarketplaceOperations(services);
  operations["MacroExecutionService"] = ExecutionOperations(services);
  operations["EmulatorPortScannerService"] = PortScannerOperations(services);
  operations["UpdaterService"] = UpdaterOperations(services);
  operations["UserService"] = UserOperations(services);
  operations["EmulatorGroupService"] = GroupOperations(services);
  operations["VersionManagementService"] = VersionOperations(services);
  for (std::string_view name : BindOrder()) {
    bridge.Bind(std::string(name), std::move(operations[name]));
  }
}

}  // namespace services

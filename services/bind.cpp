#include "services/bind.h"

#include <map>
#include <string>
#include <utility>

namespace services {
namespace {

std::vector<webview::Operation> AppOperations(App& app) {
  webview::Operation version;
  version.name = "GetCurrentVersion";
  version.ts_result = "string";
  version.call = [&app](const base::json::Node&) -> base::Result<webview::Json> {
    return webview::Json(app.GetCurrentVersion());
  };
  return {std::move(version)};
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

void BindAll(webview::Bridge& bridge, App& app, const Services& /*services*/) {
  // Each service's operations join its entry as they are built.
  std::map<std::string_view, std::vector<webview::Operation>> operations;
  operations["App"] = AppOperations(app);
  for (std::string_view name : BindOrder()) {
    bridge.Bind(std::string(name), std::move(operations[name]));
  }
}

}  // namespace services

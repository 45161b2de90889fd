// `VersionManagementService`: the server's latest program and updater
// versions, for the UI's update check.
#pragma once

#include "base/error.h"
#include "dto/user.h"
#include "services/emulator_group_service.h"
#include "services/ui_context_slot.h"

namespace services {

class VersionManagementService {
 public:
  explicit VersionManagementService(ClientSource client = sdk::GetClient) : client_(std::move(client)) {}

  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

  // The server's answer or its error, unchanged.
  base::Result<dto::GetLatestVersionResponseBody> CheckForUpdates() {
    std::shared_ptr<sdk::Client> client = client_ ? client_() : nullptr;
    if (!client) return base::Fail("API client is not initialized");
    return client->MakeGetCurrentAppVersionRequest();
  }

 private:
  UiContextSlot ctx_;
  ClientSource client_;
};

}  // namespace services

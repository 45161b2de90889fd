// `EmulatorGroupService`: the user's device groups and their emulators on
// the maker's server, each operation one request of the API client. Failures
// are logged on the process's default logger and returned unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "dto/emulator.h"
#include "internal/utils/logger.h"
#include "sdk/client.h"
#include "services/ui_context_slot.h"

namespace services {

// The one API client (none before the start hook made it).
using ClientSource = std::function<std::shared_ptr<sdk::Client>()>;

class EmulatorGroupService {
 public:
  explicit EmulatorGroupService(internal::utils::Logger default_logger = {}, ClientSource client = sdk::GetClient);

  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

  base::Result<dto::EmulatorGroup> CreateEmulatorGroup(const dto::CreateEmulatorGroupRequest& request);
  base::Result<dto::PaginatedEmulatorGroupsDto> ListEmulatorGroups(const dto::GetEmulatorGroupsDto& filter);
  base::Result<dto::EmulatorGroup> GetEmulatorGroup(const std::string& id);
  base::Result<dto::EmulatorGroup> UpdateEmulatorGroup(const std::string& id,
                                                       const dto::UpdateEmulatorGroupRequest& request);
  base::Status DeleteEmulatorGroup(const std::string& id);
  base::Result<dto::EmulatorDevice> CreateEmulatorDevice(const dto::CreateEmulatorDeviceRequest& request);
  base::Result<dto::EmulatorDevice> UpdateEmulatorDevice(const std::string& id,
                                                         const dto::UpdateEmulatorDeviceRequest& request);
  base::Status DeleteEmulatorDevice(const std::string& id);

 private:
  template <typename R, typename F>
  R Call(std::string_view failure_text, F&& request);

  UiContextSlot ctx_;
  internal::utils::Logger logger_;
  ClientSource client_;
};

}  // namespace services

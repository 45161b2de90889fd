#include "services/emulator_group_service.h"

namespace services {

EmulatorGroupService::EmulatorGroupService(internal::utils::Logger default_logger, ClientSource client)
    : logger_(std::move(default_logger)), client_(std::move(client)) {}

template <typename R, typename F>
R EmulatorGroupService::Call(std::string_view failure_text, F&& request) {
  std::shared_ptr<sdk::Client> client = client_ ? client_() : nullptr;
  R result = client ? request(*client) : R(base::Fail("API client is not initialized"));
  if (!result) logger_.Error(failure_text, {internal::utils::Err(result.error())});
  return result;
}

base::Result<dto::EmulatorGroup> EmulatorGroupService::CreateEmulatorGroup(const dto::CreateEmulatorGroupRequest& r) {
  return Call<base::Result<dto::EmulatorGroup>>("Error creating emulator group",
                                                [&](sdk::Client& c) { return c.MakeCreateEmulatorGroupReq(r); });
}

base::Result<dto::PaginatedEmulatorGroupsDto> EmulatorGroupService::ListEmulatorGroups(
    const dto::GetEmulatorGroupsDto& f) {
  return Call<base::Result<dto::PaginatedEmulatorGroupsDto>>(
      "Error listing emulator groups", [&](sdk::Client& c) { return c.MakeListEmulatorGroupsReq(f); });
}

base::Result<dto::EmulatorGroup> EmulatorGroupService::GetEmulatorGroup(const std::string& id) {
  return Call<base::Result<dto::EmulatorGroup>>("Error getting emulator group",
                                                [&](sdk::Client& c) { return c.MakeGetEmulatorGroupReq(id); });
}

base::Result<dto::EmulatorGroup> EmulatorGroupService::UpdateEmulatorGroup(const std::string& id,
                                                                           const dto::UpdateEmulatorGroupRequest& r) {
  return Call<base::Result<dto::EmulatorGroup>>("Error updating emulator group",
                                                [&](sdk::Client& c) { return c.MakeUpdateEmulatorGroupReq(id, r); });
}

base::Status EmulatorGroupService::DeleteEmulatorGroup(const std::string& id) {
  return Call<base::Status>("Error deleting emulator group",
                            [&](sdk::Client& c) { return c.MakeDeleteEmulatorGroupReq(id); });
}

base::Result<dto::EmulatorDevice> EmulatorGroupService::CreateEmulatorDevice(
    const dto::CreateEmulatorDeviceRequest& r) {
  return Call<base::Result<dto::EmulatorDevice>>("Error creating emulator device",
                                                 [&](sdk::Client& c) { return c.MakeCreateEmulatorDeviceReq(r); });
}

base::Result<dto::EmulatorDevice> EmulatorGroupService::UpdateEmulatorDevice(
    const std::string& id, const dto::UpdateEmulatorDeviceRequest& r) {
  return Call<base::Result<dto::EmulatorDevice>>("Error updating emulator device",
                                                 [&](sdk::Client& c) { return c.MakeUpdateEmulatorDeviceReq(id, r); });
}

base::Status EmulatorGroupService::DeleteEmulatorDevice(const std::string& id) {
  return Call<base::Status>("Error deleting emulator device",
                            [&](sdk::Client& c) { return c.MakeDeleteEmulatorDeviceReq(id); });
}

}  // namespace services

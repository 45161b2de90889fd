// Device groups and their emulator devices as the server keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto {

struct MacroShort {
  std::string Name;
  uint64_t ID = 0;
  friend bool operator==(const MacroShort&, const MacroShort&) = default;
};

struct EmulatorDevice {
  std::optional<uint32_t> MacroID;
  std::optional<uint32_t> GroupID;
  std::optional<MacroShort> Macro;
  Json Config;  // free-form; null when the server sent none
  std::string Name;
  int64_t Port = 0;
  uint32_t ID = 0;
  int64_t RunCount = 0;
  friend bool operator==(const EmulatorDevice&, const EmulatorDevice&) = default;
};

struct EmulatorGroup {
  std::string Name;
  std::string Description;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::vector<EmulatorDevice> Devices;
  int64_t NoOfDevices = 0;
  uint32_t ID = 0;
  friend bool operator==(const EmulatorGroup&, const EmulatorGroup&) = default;
};

struct CreateEmulatorGroupRequest {
  std::string Name;
  std::string Description;
  friend bool operator==(const CreateEmulatorGroupRequest&, const CreateEmulatorGroupRequest&) = default;
};

struct UpdateEmulatorGroupRequest {
  std::string Name;
  std::string Description;
  friend bool operator==(const UpdateEmulatorGroupRequest&, const UpdateEmulatorGroupRequest&) = default;
};

struct GetEmulatorGroupsDto {
  std::string Name;
  std::string Description;
  std::string Sort;
  int64_t Page = 0;
  int64_t PageSize = 0;
  friend bool operator==(const GetEmulatorGroupsDto&, const GetEmulatorGroupsDto&) = default;
};

struct PaginatedEmulatorGroupsDto {
  std::vector<EmulatorGroup> Rows;
  int64_t Page = 0;
  int64_t PageSize = 0;
  int64_t TotalPages = 0;
  int64_t TotalRows = 0;
  friend bool operator==(const PaginatedEmulatorGroupsDto&, const PaginatedEmulatorGroupsDto&) = default;
};

struct CreateEmulatorDeviceRequest {
  std::optional<uint32_t> MacroID;
  std::optional<uint32_t> GroupID;
  Json Config;
  std::string Name;
  int64_t Port = 0;
  friend bool operator==(const CreateEmulatorDeviceRequest&, const CreateEmulatorDeviceRequest&) = default;
};

// Only what is set travels: an absent member leaves the device's value as
// it is on the server.
struct UpdateEmulatorDeviceRequest {
  std::optional<int64_t> Port;
  std::optional<int64_t> RunCount;
  std::optional<uint32_t> MacroID;
  std::optional<uint32_t> GroupID;
  Json Config;
  std::string Name;
  friend bool operator==(const UpdateEmulatorDeviceRequest&, const UpdateEmulatorDeviceRequest&) = default;
};

DTO_DECLARE_JSON(MacroShort)
DTO_DECLARE_JSON(EmulatorDevice)
DTO_DECLARE_JSON(EmulatorGroup)
DTO_DECLARE_JSON(CreateEmulatorGroupRequest)
DTO_DECLARE_JSON(UpdateEmulatorGroupRequest)
DTO_DECLARE_JSON(GetEmulatorGroupsDto)
DTO_DECLARE_JSON(PaginatedEmulatorGroupsDto)
DTO_DECLARE_JSON(CreateEmulatorDeviceRequest)
DTO_DECLARE_JSON(UpdateEmulatorDeviceRequest)

}  // namespace dto

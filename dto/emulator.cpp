#include "dto/emulator.h"

#include "dto/codec.h"

namespace dto {

using codec::Omit;

DTO_VISIT(MacroShort) {
  v("name", x.Name);
  v("id", x.ID);
}

DTO_VISIT(EmulatorDevice) {
  v("macro_id", x.MacroID);
  v("group_id", x.GroupID);
  v("macro", x.Macro);
  v("config", x.Config);
  v("name", x.Name);
  v("port", x.Port);
  v("id", x.ID);
  v("run_count", x.RunCount);
}

DTO_VISIT(EmulatorGroup) {
  v("name", x.Name);
  v("description", x.Description);
  v("created_at", x.CreatedAt);
  v("updated_at", x.UpdatedAt);
  v("devices", x.Devices, Omit::kEmpty);
  v("no_of_devices", x.NoOfDevices);
  v("id", x.ID);
}

DTO_VISIT(CreateEmulatorGroupRequest) {
  v("name", x.Name);
  v("description", x.Description);
}

DTO_VISIT(UpdateEmulatorGroupRequest) {
  v("name", x.Name, Omit::kEmpty);
  v("description", x.Description, Omit::kEmpty);
}

DTO_VISIT(GetEmulatorGroupsDto) {
  v("name", x.Name, Omit::kEmpty);
  v("description", x.Description, Omit::kEmpty);
  v("sort", x.Sort);
  v("page", x.Page);
  v("page_size", x.PageSize);
}

DTO_VISIT(PaginatedEmulatorGroupsDto) {
  v("rows", x.Rows);
  v("page", x.Page);
  v("page_size", x.PageSize);
  v("total_pages", x.TotalPages);
  v("total_rows", x.TotalRows);
}

DTO_VISIT(CreateEmulatorDeviceRequest) {
  v("macro_id", x.MacroID, Omit::kEmpty);
  v("group_id", x.GroupID, Omit::kEmpty);
  v("config", x.Config, Omit::kEmpty);
  v("name", x.Name);
  v("port", x.Port);
}

DTO_VISIT(UpdateEmulatorDeviceRequest) {
  v("port", x.Port, Omit::kEmpty);
  v("run_count", x.RunCount, Omit::kEmpty);
  v("macro_id", x.MacroID, Omit::kEmpty);
  v("group_id", x.GroupID, Omit::kEmpty);
  v("config", x.Config, Omit::kEmpty);
  v("name", x.Name, Omit::kEmpty);
}

DTO_DEFINE_JSON(MacroShort)
DTO_DEFINE_JSON(EmulatorDevice)
DTO_DEFINE_JSON(EmulatorGroup)
DTO_DEFINE_JSON(CreateEmulatorGroupRequest)
DTO_DEFINE_JSON(UpdateEmulatorGroupRequest)
DTO_DEFINE_JSON(GetEmulatorGroupsDto)
DTO_DEFINE_JSON(PaginatedEmulatorGroupsDto)
DTO_DEFINE_JSON(CreateEmulatorDeviceRequest)
DTO_DEFINE_JSON(UpdateEmulatorDeviceRequest)

}  // namespace dto

#include "dto/macro.h"

#include "dto/codec.h"

namespace dto {

using codec::Omit;

DTO_VISIT(SubRoutine) {
  v("id", x.ID);
  v("name", x.Name);
  v("description", x.Description);
  v("blocks", x.Blocks);
  v("macro_type", x.MacroType);
}

DTO_VISIT(Macro) {
  v("blocks", x.Blocks);
  v("name", x.Name);
  v("description", x.Description);
  v("target_device", x.TargetDevice);
  v("id", x.ID);
  v("category_id", x.CategoryID);
  v("category_name", x.CategoryName, Omit::kEmpty);
  v("subroutines", x.Subroutines, Omit::kEmpty);
  v("macro_type", x.MacroType, Omit::kEmpty);
  v("marketplace_id", x.MarketplaceID, Omit::kEmpty);
  v("is_owned", x.IsOwned);
}

DTO_VISIT(MacroExecution) {
  v("name", x.Name);
  v("description", x.Description);
  v("target_device", x.TargetDevice);
  v("commands", x.Commands);
  v("assets", x.Assets);
  v("subroutines", x.Subroutines);
  v("id", x.ID);
}

DTO_VISIT(CreateMacroRequest) {
  v("name", x.Name);
  v("description", x.Description);
  v("target_device", x.TargetDevice);
  v("ai_instructions", x.AIInstructions);
  v("category_id", x.CategoryID);
}

DTO_VISIT(UpdateMacroRequest) {
  v("blocks", x.Blocks);
  v("name", x.Name);
  v("description", x.Description);
}

DTO_VISIT(GetMacrosDto) {
  v("name", x.Name);
  v("description", x.Description);
  v("sort", x.Sort);
  v("page", x.Page);
  v("page_size", x.PageSize);
}

DTO_VISIT(PaginatedMacrosDto) {
  v("rows", x.Rows);
  v("page", x.Page);
  v("page_size", x.PageSize);
  v("total_pages", x.TotalPages);
  v("total_rows", x.TotalRows);
}

DTO_VISIT(MacroCategoryDto) {
  v("id", x.ID);
  v("name", x.Name);
  v("description", x.Description);
}

DTO_VISIT(CreateSubroutineRequest) {
  v("macro_id", x.MacroID);
  v("name", x.Name);
  v("description", x.Description);
  v("ai_instructions", x.AIInstructions);
}

DTO_VISIT(RenameSubroutineRequest) { v("name", x.Name); }

DTO_VISIT(ChatWithMacroRequest) {
  v("messages", x.Messages);
  v("macro_id", x.MacroID);
}

DTO_VISIT(ChatWithMacroResponse) { v("message", x.Message); }

DTO_DEFINE_JSON(SubRoutine)
DTO_DEFINE_JSON(Macro)
DTO_DEFINE_JSON(MacroExecution)
DTO_DEFINE_JSON(CreateMacroRequest)
DTO_DEFINE_JSON(UpdateMacroRequest)
DTO_DEFINE_JSON(GetMacrosDto)
DTO_DEFINE_JSON(PaginatedMacrosDto)
DTO_DEFINE_JSON(MacroCategoryDto)
DTO_DEFINE_JSON(CreateSubroutineRequest)
DTO_DEFINE_JSON(RenameSubroutineRequest)
DTO_DEFINE_JSON(ChatWithMacroRequest)
DTO_DEFINE_JSON(ChatWithMacroResponse)

}  // namespace dto

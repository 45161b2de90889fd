#include "dto/marketplace.h"

#include "dto/codec.h"

namespace dto {

using codec::Omit;

DTO_VISIT(TagsWrapper) { v("tags", x.Tags); }

DTO_VISIT(MarketplaceVersion) {
  v("id", x.ID);
  v("listing_id", x.ListingID);
  v("version_number", x.VersionNumber);
  v("change_log", x.ChangeLog);
  v("description", x.Description);
  v("release_date", DTO_TIME(ReleaseDate));
  v("is_deprecated", x.IsDeprecated);
  v("deprecation_reason", x.DeprecationReason, Omit::kEmpty);
}

DTO_VISIT(MarketplaceItem) {
  v("id", x.ID);
  v("name", x.Name);
  v("description", x.Description);
  v("owner_id", x.OwnerID);
  v("owner_name", x.OwnerName);
  v("category_id", x.CategoryID);
  v("category_name", x.CategoryName, Omit::kEmpty);
  v("current_version", x.CurrentVersion);
  v("thumbnail", x.Thumbnail, Omit::kEmpty);
  v("download_count", x.DownloadCount);
  v("tags", x.Tags);
  v("target_device", x.TargetDevice);
  v("current_version_data", x.CurrentVersionData, Omit::kEmpty);
  v("user_owns_this", x.UserOwnsThis);
  v("user_downloaded_this", x.UserDownloadedThis);
  v("update_available", x.UpdateAvailable);
  v("user_version_number", x.UserVersionNumber, Omit::kEmpty);
}

DTO_VISIT(DetailedMarketplaceItemInformation) {
  v("id", x.ID);
  v("name", x.Name);
  v("description", x.Description);
  v("owner_id", x.OwnerID);
  v("owner_name", x.OwnerName);
  v("owner_email", x.OwnerEmail);
  v("owner_avatar", x.OwnerAvatar, Omit::kEmpty);
  v("category_id", x.CategoryID);
  v("category_name", x.CategoryName, Omit::kEmpty);
  v("current_version", x.CurrentVersion);
  v("current_version_data", x.CurrentVersionData, Omit::kEmpty);
  v("versions", x.Versions, Omit::kEmpty);
  v("download_count", x.DownloadCount);
  v("created_at", DTO_TIME(CreatedAt));
  v("updated_at", DTO_TIME(UpdatedAt));
  v("thumbnail", x.Thumbnail, Omit::kEmpty);
  v("tags", x.Tags);
  v("user_owns_this", x.UserOwnsThis);
  v("user_downloaded_this", x.UserDownloadedThis);
  v("update_available", x.UpdateAvailable);
  v("user_version_number", x.UserVersionNumber, Omit::kEmpty);
  v("target_device", x.TargetDevice);
}

DTO_VISIT(PaginatedMarketplaceItems) {
  v("rows", x.Rows);
  v("page", x.Page);
  v("page_size", x.PageSize);
  v("total_pages", x.TotalPages);
  v("total_rows", x.TotalRows);
}

DTO_VISIT(GetMarketplaceItemsDto) {
  v("name", x.Name);
  v("CategoryIDStr", x.CategoryIDStr);
  v("published_by", x.PublishedBy);
  v("sort", x.Sort);
  v("page", x.Page);
  v("page_size", x.PageSize);
}

DTO_VISIT(VersionFilter) {
  v("PageSize", x.PageSize);
  v("Page", x.Page);
  v("Sort", x.Sort);
}

DTO_VISIT(PublishMacroDTO) {
  v("macro_id", x.MacroID);
  v("name", x.Name);
  v("description", x.Description);
  v("change_log", x.ChangeLog);
  v("tags", x.Tags);
}

DTO_VISIT(UpdatePublishedMacroDTO) {
  v("listing_id", x.ListingID);
  v("macro_id", x.MacroID);
  v("name", x.Name);
  v("description", x.Description);
  v("category_id", x.CategoryID);
  v("tags", x.Tags);
  v("published", x.Published);
  v("change_log", x.ChangeLog);
}

DTO_VISIT(DownloadMacroDTO) { v("listing_id", x.ListingID); }

DTO_VISIT(UpdateMacroVersionDTO) { v("macro_id", x.MacroID); }

DTO_VISIT(MarketplaceDownloadOperationBody) {
  v("status", x.Status);
  v("message", x.Message);
}

DTO_VISIT(DeprecateVersionDTO) {
  v("version_id", x.VersionID);
  v("reason", x.Reason);
}

DTO_DEFINE_JSON(TagsWrapper)
DTO_DEFINE_JSON(MarketplaceVersion)
DTO_DEFINE_JSON(MarketplaceItem)
DTO_DEFINE_JSON(DetailedMarketplaceItemInformation)
DTO_DEFINE_JSON(PaginatedMarketplaceItems)
DTO_DEFINE_JSON(GetMarketplaceItemsDto)
DTO_DEFINE_JSON(VersionFilter)
DTO_DEFINE_JSON(PublishMacroDTO)
DTO_DEFINE_JSON(UpdatePublishedMacroDTO)
DTO_DEFINE_JSON(DownloadMacroDTO)
DTO_DEFINE_JSON(UpdateMacroVersionDTO)
DTO_DEFINE_JSON(MarketplaceDownloadOperationBody)
DTO_DEFINE_JSON(DeprecateVersionDTO)

}  // namespace dto

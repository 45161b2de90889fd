// The macro marketplace: listings, their versions, and what the workbench
// sends to publish, update, download and deprecate them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto {

// A listing's tags travel wrapped: "tags": {"tags": [...]}.
struct TagsWrapper {
  std::vector<std::string> Tags;
  friend bool operator==(const TagsWrapper&, const TagsWrapper&) = default;
};

struct MarketplaceVersion {
  uint32_t ID = 0;
  uint32_t ListingID = 0;
  uint32_t VersionNumber = 0;
  std::string ChangeLog;
  std::string Description;
  std::string ReleaseDate;  // RFC 3339
  bool IsDeprecated = false;
  std::string DeprecationReason;
  friend bool operator==(const MarketplaceVersion&, const MarketplaceVersion&) = default;
};

struct MarketplaceItem {
  uint32_t ID = 0;
  std::string Name;
  std::string Description;
  uint32_t OwnerID = 0;
  std::string OwnerName;
  std::optional<uint32_t> CategoryID;
  std::optional<std::string> CategoryName;
  uint32_t CurrentVersion = 0;
  std::string Thumbnail;
  uint32_t DownloadCount = 0;
  TagsWrapper Tags;
  std::string TargetDevice;
  std::optional<MarketplaceVersion> CurrentVersionData;
  bool UserOwnsThis = false;
  bool UserDownloadedThis = false;
  bool UpdateAvailable = false;
  uint32_t UserVersionNumber = 0;
  friend bool operator==(const MarketplaceItem&, const MarketplaceItem&) = default;
};

struct DetailedMarketplaceItemInformation {
  uint64_t ID = 0;
  std::string Name;
  std::string Description;
  uint64_t OwnerID = 0;
  std::string OwnerName;
  std::string OwnerEmail;
  std::string OwnerAvatar;
  std::optional<uint64_t> CategoryID;
  std::optional<std::string> CategoryName;
  uint64_t CurrentVersion = 0;
  std::optional<MarketplaceVersion> CurrentVersionData;
  std::vector<MarketplaceVersion> Versions;
  uint64_t DownloadCount = 0;
  std::string CreatedAt;  // RFC 3339
  std::string UpdatedAt;  // RFC 3339
  std::string Thumbnail;
  TagsWrapper Tags;
  bool UserOwnsThis = false;
  bool UserDownloadedThis = false;
  bool UpdateAvailable = false;
  uint64_t UserVersionNumber = 0;
  std::string TargetDevice;
  friend bool operator==(const DetailedMarketplaceItemInformation&,
                         const DetailedMarketplaceItemInformation&) = default;
};

struct PaginatedMarketplaceItems {
  std::vector<MarketplaceItem> Rows;
  int64_t Page = 0;
  int64_t PageSize = 0;
  int64_t TotalPages = 0;
  int64_t TotalRows = 0;
  friend bool operator==(const PaginatedMarketplaceItems&, const PaginatedMarketplaceItems&) = default;
};

struct GetMarketplaceItemsDto {
  std::string Name;
  std::string CategoryIDStr;
  std::string PublishedBy;
  std::string Sort;
  int64_t Page = 0;
  int64_t PageSize = 0;
  friend bool operator==(const GetMarketplaceItemsDto&, const GetMarketplaceItemsDto&) = default;
};

struct VersionFilter {
  int64_t PageSize = 0;
  int64_t Page = 0;
  std::string Sort;
  friend bool operator==(const VersionFilter&, const VersionFilter&) = default;
};

struct PublishMacroDTO {
  uint32_t MacroID = 0;
  std::string Name;
  std::string Description;
  std::string ChangeLog;
  std::vector<std::string> Tags;
  friend bool operator==(const PublishMacroDTO&, const PublishMacroDTO&) = default;
};

struct UpdatePublishedMacroDTO {
  uint32_t ListingID = 0;
  uint32_t MacroID = 0;
  std::string Name;
  std::string Description;
  std::optional<uint32_t> CategoryID;
  std::vector<std::string> Tags;
  std::optional<bool> Published;
  std::string ChangeLog;
  friend bool operator==(const UpdatePublishedMacroDTO&, const UpdatePublishedMacroDTO&) = default;
};

struct DownloadMacroDTO {
  uint32_t ListingID = 0;
  friend bool operator==(const DownloadMacroDTO&, const DownloadMacroDTO&) = default;
};

struct UpdateMacroVersionDTO {
  uint32_t MacroID = 0;
  friend bool operator==(const UpdateMacroVersionDTO&, const UpdateMacroVersionDTO&) = default;
};

struct MarketplaceDownloadOperationBody {
  bool Status = false;
  std::string Message;
  friend bool operator==(const MarketplaceDownloadOperationBody&, const MarketplaceDownloadOperationBody&) = default;
};

struct DeprecateVersionDTO {
  uint32_t VersionID = 0;
  std::string Reason;
  friend bool operator==(const DeprecateVersionDTO&, const DeprecateVersionDTO&) = default;
};

DTO_DECLARE_JSON(TagsWrapper)
DTO_DECLARE_JSON(MarketplaceVersion)
DTO_DECLARE_JSON(MarketplaceItem)
DTO_DECLARE_JSON(DetailedMarketplaceItemInformation)
DTO_DECLARE_JSON(PaginatedMarketplaceItems)
DTO_DECLARE_JSON(GetMarketplaceItemsDto)
DTO_DECLARE_JSON(VersionFilter)
DTO_DECLARE_JSON(PublishMacroDTO)
DTO_DECLARE_JSON(UpdatePublishedMacroDTO)
DTO_DECLARE_JSON(DownloadMacroDTO)
DTO_DECLARE_JSON(UpdateMacroVersionDTO)
DTO_DECLARE_JSON(MarketplaceDownloadOperationBody)
DTO_DECLARE_JSON(DeprecateVersionDTO)

}  // namespace dto

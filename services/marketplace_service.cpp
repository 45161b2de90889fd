#include "services/marketplace_service.h"

#include <utility>

#include "utils/logger.h"

namespace services {

using internal::utils::Err;

MarketplaceService::MarketplaceService(MarketplaceServiceOptions options) : options_(std::move(options)) {
  if (!options_.client) options_.client = [] { return sdk::GetClient(); };
  if (!options_.logger) options_.logger = utils::DefaultLogger();
}

base::Result<std::shared_ptr<sdk::Client>> MarketplaceService::Api() const {
  std::shared_ptr<sdk::Client> client = options_.client();
  if (!client) return base::Fail("API client is not initialized");
  return client;
}

base::Result<dto::PaginatedMarketplaceItems> MarketplaceService::ListMarketplaceItems(
    const dto::GetMarketplaceItemsDto& filter) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeListMarketplaceItemsReq(filter);
  if (!out) Log().Error("Error listing marketplace items", {Err(out.error())});
  return out;
}

base::Result<dto::DetailedMarketplaceItemInformation> MarketplaceService::GetMarketplaceItem(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeGetMarketplaceItemReq(id);
  if (!out) Log().Error("Error getting marketplace item", {{"id", id}, Err(out.error())});
  return out;
}

base::Result<dto::MarketplaceItem> MarketplaceService::PublishMacro(const dto::PublishMacroDTO& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakePublishMacroReq(request);
  if (!out) {
    Log().Error("Error publishing macro", {{"macroID", request.MacroID}, Err(out.error())});
  } else {
    Log().Info("Macro published to marketplace", {{"macroID", request.MacroID}});
  }
  return out;
}

base::Result<dto::MarketplaceItem> MarketplaceService::UpdatePublishedMacro(
    const dto::UpdatePublishedMacroDTO& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeUpdatePublishedMacroReq(request);
  if (!out) {
    Log().Error("Error updating published macro", {{"listingID", request.ListingID}, Err(out.error())});
  } else {
    Log().Info("Marketplace item updated", {{"listingID", request.ListingID}});
  }
  return out;
}

base::Result<dto::MarketplaceDownloadOperationBody> MarketplaceService::DownloadMacro(
    const dto::DownloadMacroDTO& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeDownloadMacroReq(request);
  if (!out) {
    Log().Error("Error downloading macro", {{"listingID", request.ListingID}, Err(out.error())});
  } else {
    Log().Info("Macro download operation completed", {{"listingID", request.ListingID}, {"status", out->Status}});
  }
  return out;
}

base::Result<dto::MarketplaceDownloadOperationBody> MarketplaceService::UpdateMacro(
    const dto::UpdateMacroVersionDTO& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeUpdateMacroVersionReq(request);
  if (!out) {
    Log().Error("Error updating macro version", {{"macroID", request.MacroID}, Err(out.error())});
  } else {
    Log().Info("Macro update operation completed", {{"macroID", request.MacroID}, {"status", out->Status}});
  }
  return out;
}

base::Status MarketplaceService::UnpublishMacro(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeUnpublishMacroReq(id);
  if (!out) {
    Log().Error("Error unpublishing macro", {{"id", id}, Err(out.error())});
  } else {
    Log().Info("Macro unpublished from marketplace", {{"id", id}});
  }
  return out;
}

base::Result<dto::PaginatedMarketplaceItems> MarketplaceService::ListVersions(uint32_t listing_id,
                                                                              const dto::VersionFilter& filter) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeListVersionsReq(listing_id, filter);
  if (!out) Log().Error("Error listing versions", {{"listingID", listing_id}, Err(out.error())});
  return out;
}

base::Result<dto::MarketplaceVersion> MarketplaceService::GetVersion(uint32_t id) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeGetVersionReq(id);
  if (!out) Log().Error("Error getting version", {{"id", id}, Err(out.error())});
  return out;
}

base::Result<dto::MarketplaceVersion> MarketplaceService::DeprecateVersion(const dto::DeprecateVersionDTO& request) {
  auto api = Api();
  if (!api) return base::Fail(api.error());
  auto out = (*api)->MakeDeprecateVersionReq(request);
  if (!out) {
    Log().Error("Error deprecating version", {{"versionID", request.VersionID}, Err(out.error())});
  } else {
    Log().Info("Version deprecated", {{"versionID", request.VersionID}});
  }
  return out;
}

}  // namespace services

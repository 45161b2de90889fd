// The macro marketplace (bound as "MarketplaceService"): lists published
// macros, shows one listing, publishes or updates a listing, downloads a
// listed macro into the user's own and manages a listing's versions. Every
// operation forwards to the API client unchanged and logs through the
// process's default logger. It holds no state besides the context, so its
// operations run concurrently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "dto/marketplace.h"
#include "internal/utils/logger.h"
#include "sdk/client.h"
#include "services/ui_context_slot.h"

namespace services {

struct MarketplaceServiceOptions {
  // The API client; the process's one by default.
  std::function<std::shared_ptr<sdk::Client>()> client;
  // The process's default logger by default.
  std::optional<internal::utils::Logger> logger;
};

class MarketplaceService {
 public:
  explicit MarketplaceService(MarketplaceServiceOptions options = {});

  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

  base::Result<dto::PaginatedMarketplaceItems> ListMarketplaceItems(const dto::GetMarketplaceItemsDto& filter);
  base::Result<dto::DetailedMarketplaceItemInformation> GetMarketplaceItem(uint32_t id);
  base::Result<dto::MarketplaceItem> PublishMacro(const dto::PublishMacroDTO& request);
  base::Result<dto::MarketplaceItem> UpdatePublishedMacro(const dto::UpdatePublishedMacroDTO& request);
  base::Result<dto::MarketplaceDownloadOperationBody> DownloadMacro(const dto::DownloadMacroDTO& request);
  base::Result<dto::MarketplaceDownloadOperationBody> UpdateMacro(const dto::UpdateMacroVersionDTO& request);
  base::Status UnpublishMacro(uint32_t id);
  base::Result<dto::PaginatedMarketplaceItems> ListVersions(uint32_t listing_id, const dto::VersionFilter& filter);
  base::Result<dto::MarketplaceVersion> GetVersion(uint32_t id);
  base::Result<dto::MarketplaceVersion> DeprecateVersion(const dto::DeprecateVersionDTO& request);

 private:
  base::Result<std::shared_ptr<sdk::Client>> Api() const;
  const internal::utils::Logger& Log() const { return *options_.logger; }

  MarketplaceServiceOptions options_;
  UiContextSlot ctx_;
};

}  // namespace services

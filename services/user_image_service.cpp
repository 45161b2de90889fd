#include "services/user_image_service.h"

namespace services {

void UserImageService::SetContext(webview::UiContext& ctx) {
  ctx_.Set(ctx);
  std::lock_guard lock(mu_);
  logger_ = utils::GetLogger().With("service", "UserImageService");
}

}  // namespace services

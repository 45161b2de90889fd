#include "services/macro_service.h"

namespace services {

void MacroService::SetContext(webview::UiContext& ctx) {
  ctx_.Set(ctx);
  std::lock_guard lock(mu_);
  logger_ = utils::GetLogger().With("service", "MacroService");
}

}  // namespace services

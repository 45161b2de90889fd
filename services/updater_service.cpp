#include "services/updater_service.h"

namespace services {

UpdaterService::UpdaterService() : logger_(utils::GetLogger().With("service", "UpdaterService")) {}

void UpdaterService::SetContext(webview::UiContext& ctx) {
  ctx_.Set(ctx);
  logger_.Info("Context set for UpdaterService");
}

UpdaterService* InitUpdater() {
  // Never destroyed, like every shared service.
  static UpdaterService* updater = new UpdaterService();
  return updater;
}

}  // namespace services

// The self-updater (bound as "UpdaterService"). Until its operations are
// built it holds the UI context and its sub-logger.
#pragma once

#include "services/ui_context_slot.h"
#include "utils/logger.h"

namespace services {

class UpdaterService {
 public:
  // Derives the sub-logger "service" = "UpdaterService".
  UpdaterService();

  // Stores the UI context and logs "Context set for UpdaterService".
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
  utils::Logger logger_;
};

// Creates the process's updater once across all callers and answers it.
UpdaterService* InitUpdater();

}  // namespace services

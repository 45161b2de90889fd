// The user's image library on the server (bound as "UserImageService").
// Until its operations are built it holds the UI context and the sub-logger
// SetContext derives.
#pragma once

#include <mutex>

#include "services/ui_context_slot.h"
#include "utils/logger.h"

namespace services {

class UserImageService {
 public:
  // Stores the UI context and derives the sub-logger "service" =
  // "UserImageService".
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
  std::mutex mu_;  // guards logger_
  utils::Logger logger_;
};

}  // namespace services

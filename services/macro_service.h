// The macro editor service (bound as "MacroService"). Until its operations
// are built it holds the UI context and the sub-logger SetContext derives.
#pragma once

#include <mutex>

#include "services/ui_context_slot.h"
#include "utils/logger.h"

namespace services {

class MacroService {
 public:
  // Stores the UI context and derives the sub-logger "service" =
  // "MacroService".
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
  std::mutex mu_;  // guards logger_
  utils::Logger logger_;
};

}  // namespace services

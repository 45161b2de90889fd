// The image picker and the inspector launcher (bound as "Helpers").
// Until its operations are built it holds only what start-up gives it.
#pragma once

#include "services/ui_context_slot.h"

namespace services {

class Helpers {
 public:
  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
};

}  // namespace services

// Device groups and their emulators on the server (bound as "EmulatorGroupService").
// Until its operations are built it holds only what start-up gives it.
#pragma once

#include "services/ui_context_slot.h"

namespace services {

class EmulatorGroupService {
 public:
  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
};

}  // namespace services

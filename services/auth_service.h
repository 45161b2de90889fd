// Sign-in at the identity provider (bound as "AuthService"). Until its
// operations are built it holds its sub-logger and the UI context.
#pragma once

#include "services/ui_context_slot.h"
#include "utils/logger.h"

namespace services {

class AuthService {
 public:
  // Derives the sub-logger "service" = "AuthService"; start-up's first use
  // of the workbench logger, which it creates.
  AuthService();

  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  utils::Logger logger_;
  UiContextSlot ctx_;
};

// The shared instance's construction.
AuthService* NewAuthService();

}  // namespace services

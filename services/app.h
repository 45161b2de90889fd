// The small bound application object: it holds the UI context and tells the
// UI the program version.
#pragma once

#include <string>

#include "services/ui_context_slot.h"

namespace services {

class App {
 public:
  // Created empty at the very start of the program.
  App() = default;

  // Both store the UI context.
  void Startup(webview::UiContext& ctx) { ctx_.Set(ctx); }
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  // The program version set at build time.
  std::string GetCurrentVersion() const;

  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
};

}  // namespace services

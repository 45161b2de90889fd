// The UI context a service holds: absent until the start hook hands it over,
// then read from any thread.
#pragma once

#include <atomic>

#include "internal/platform/webview/ui_context.h"

namespace services {

class UiContextSlot {
 public:
  void Set(webview::UiContext& ctx) { ctx_.store(&ctx, std::memory_order_release); }
  // Null before the start hook.
  webview::UiContext* Get() const { return ctx_.load(std::memory_order_acquire); }

 private:
  std::atomic<webview::UiContext*> ctx_{nullptr};
};

}  // namespace services

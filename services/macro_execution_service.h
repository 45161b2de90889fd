// Macro runs on devices (bound as "MacroExecutionService"). Until its
// operations are built it holds the engine's device-run manager, its running
// flag and the cancellable context SetContext derives.
#pragma once

#include <mutex>

#include "base/context.h"
#include "pkg/macro/device_manager.h"
#include "services/ui_context_slot.h"
#include "utils/logger.h"

namespace services {

class MacroExecutionService {
 public:
  explicit MacroExecutionService(macro::EmulatorDeviceManager& manager);

  // Stores the UI context and derives a fresh cancellable context, the
  // parent of every run's, ending the one before.
  void SetContext(webview::UiContext& ctx);
  webview::UiContext* Context() const { return ui_.Get(); }
  macro::EmulatorDeviceManager& Manager() const { return manager_; }

 private:
  macro::EmulatorDeviceManager& manager_;
  UiContextSlot ui_;
  std::mutex mu_;  // guards ctx_ and is_running_
  base::Context ctx_;
  bool is_running_ = true;
  utils::Logger logger_;
};

// The shared instance's construction, on the engine's process-wide manager.
MacroExecutionService* NewMacroExecutionService();

}  // namespace services

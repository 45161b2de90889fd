#include "services/macro_execution_service.h"

namespace services {

MacroExecutionService::MacroExecutionService(macro::EmulatorDeviceManager& manager)
    : manager_(manager), logger_(utils::GetLogger()) {}

void MacroExecutionService::SetContext(webview::UiContext& ctx) {
  ui_.Set(ctx);
  std::lock_guard lock(mu_);
  ctx_.Cancel();
  ctx_ = base::Context::Background().WithCancel();
}

MacroExecutionService* NewMacroExecutionService() {
  return new MacroExecutionService(macro::GetEmulatorDeviceManager());
}

}  // namespace services

// The local emulator port scanner (bound as "EmulatorPortScannerService").
// Until its scan is built it holds the UI context and an empty result table.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>

#include "services/ui_context_slot.h"

namespace services {

// An emulator family: "Bluestacks", "LD Player", "NOX" or "MEmu".
using EmulatorType = std::string;

class EmulatorPortScannerService {
 public:
  // Starts with an empty result map.
  EmulatorPortScannerService() = default;

  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

 private:
  UiContextSlot ctx_;
  mutable std::shared_mutex mu_;  // guards results_
  std::map<uint32_t, EmulatorType> results_;
};

}  // namespace services

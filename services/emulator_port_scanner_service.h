// The workbench's emulator port scan: emulator processes by name and the
// local TCP ports on 127.0.0.1 or 0.0.0.0 that fit their family, for the
// device dialogs and the builder's test runs. (The inspector has a scan of
// its own with other rules.)
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/platform/system/process_source.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"

namespace services {

using EmulatorType = std::string;

// The family of a process and port by the first rule that fits; empty: none.
EmulatorType ClassifyPort(const std::string& lower_name, uint32_t port);

class EmulatorPortScannerService {
 public:
  explicit EmulatorPortScannerService(internal::utils::Logger logger,
                                      platform::system::ProcessSource source = platform::system::SystemProcesses());

  void SetContext(webview::UiContext* context) { ctx_.store(context); }
  webview::UiContext* Context() const { return ctx_.load(); }
  base::Status ScanPorts();
  std::map<uint32_t, EmulatorType> GetPorts() const;

  base::Result<std::vector<platform::system::Process>> findProcessesByName(
      const std::vector<std::string>& patterns) const;
  base::Result<std::vector<platform::system::TcpConnection>> getPortsByPID(pid_t pid) const;

 private:
  std::atomic<webview::UiContext*> ctx_{nullptr};
  internal::utils::Logger logger_;
  platform::system::ProcessSource source_;
  mutable std::shared_mutex mu_;
  // A finished map is never changed: readers may keep it after the lock.
  std::shared_ptr<const std::map<uint32_t, EmulatorType>> results_ =
      std::make_shared<const std::map<uint32_t, EmulatorType>>();
};

}  // namespace services

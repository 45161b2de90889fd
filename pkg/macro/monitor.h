// The status monitor: at a fixed interval it collects every run whose status
// or user log changed since the last collection and hands them to the host's
// MonitoringCallback, on its own task, holding no lock. The device-run
// manager owns at most one monitor at a time (StartMonitoring and
// StopMonitoring, defined with it here).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/context.h"
#include "internal/utils/logger.h"
#include "pkg/macro/device_manager.h"

namespace macro {

// The interval the workbench asks for, also taken for a non-positive one.
inline constexpr std::chrono::seconds kDefaultMonitoringInterval{1};

class DeviceMonitor : public std::enable_shared_from_this<DeviceMonitor> {
 public:
  // Use NewDeviceMonitor.
  DeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback, std::chrono::nanoseconds interval);
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  // Starts the task once; a second Start does nothing. The manager must
  // outlive the task (its destructor waits for it).
  void Start();
  // Ends the task at its next wait without waiting for it; a collection or
  // callback in progress completes. A stopped monitor does not run again.
  void Stop();
  // Waits at most `timeout` for the task to end; after a true answer no
  // collection or callback of this monitor runs any more. True at once for
  // a monitor that was never started.
  bool Join(std::chrono::milliseconds timeout);
  void SetCallback(MonitoringCallback callback);
  bool IsRunning() const { return isRunning_.load(); }

  // The runs with news, each with its new entries; clears their marks.
  DeviceStatusMap collectDirtyDeviceStatus();

 private:
  void run();
  void tick();

  EmulatorDeviceManager* const manager_;
  MonitoringCallback callback_;
  const std::chrono::nanoseconds interval_;
  // Its own, never the host's: only Stop ends it.
  const base::Context ctx_;
  std::atomic<bool> isRunning_{false};
  mutable std::shared_mutex mu_;  // over callback_
  std::mutex taskMu_;
  std::condition_variable taskEnded_;
  bool taskRunning_ = false;  // under taskMu_
};

std::shared_ptr<DeviceMonitor> NewDeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback,
                                                std::chrono::nanoseconds interval);

}  // namespace macro

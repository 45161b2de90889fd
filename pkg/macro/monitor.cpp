#include "pkg/macro/monitor.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/format.h"

namespace macro {

DeviceMonitor::DeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback,
                             std::chrono::nanoseconds interval)
    : manager_(manager),
      callback_(std::move(callback)),
      interval_(interval),
      ctx_(base::Context::Background().WithCancel()) {}

std::shared_ptr<DeviceMonitor> NewDeviceMonitor(EmulatorDeviceManager* manager, MonitoringCallback callback,
                                                std::chrono::nanoseconds interval) {
  return std::make_shared<DeviceMonitor>(manager, std::move(callback), interval);
}

void DeviceMonitor::Start() {
  bool expected = false;
  if (!isRunning_.compare_exchange_strong(expected, true)) return;
  std::shared_ptr<TaskTracker> tasks = manager_->monitorTasks_;
  tasks->Begin();
  {
    std::lock_guard lock(taskMu_);
    taskRunning_ = true;
  }
  try {
    std::thread([self = shared_from_this(), tasks]() mutable {
      self->run();
      {
        std::lock_guard lock(self->taskMu_);
        self->taskRunning_ = false;
      }
      self->taskEnded_.notify_all();
      // Gone before the manager can see the task as ended.
      self.reset();
      tasks->End();
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(taskMu_);
      taskRunning_ = false;
    }
    tasks->End();
    isRunning_.store(false);
    manager_->log_.Error("Failed to start device monitor task", {{"error", e.what()}});
  }
}

void DeviceMonitor::Stop() {
  bool expected = true;
  if (!isRunning_.compare_exchange_strong(expected, false)) return;
  ctx_.Cancel();
}

bool DeviceMonitor::Join(std::chrono::milliseconds timeout) {
  std::unique_lock lock(taskMu_);
  return taskEnded_.wait_for(lock, timeout, [this] { return !taskRunning_; });
}

void DeviceMonitor::SetCallback(MonitoringCallback callback) {
  std::unique_lock lock(mu_);
  callback_ = std::move(callback);
}

DeviceStatusMap DeviceMonitor::collectDirtyDeviceStatus() {
  DeviceStatusMap result;
  for (uint32_t id : manager_->getDirtyDevices()) {
    std::shared_ptr<EmulatorDeviceInfo> record = manager_->lookup(id);
    if (!record) continue;
    EmulatorDeviceInfo::Updates updates = record->ConsumeUpdates();
    DeviceStatusInfo info;
    info.CurrentStatus = std::move(updates.Status);
    if (!updates.Logs.empty()) info.LatestLogs = std::move(updates.Logs);
    info.LastError = std::move(updates.LastError);
    info.MacroID = updates.MacroID;
    result[updates.GroupID].emplace(id, std::move(info));
  }
  return result;
}

void DeviceMonitor::tick() {
  DeviceStatusMap collected = collectDirtyDeviceStatus();
  MonitoringCallback callback;
  {
    std::shared_lock lock(mu_);
    callback = callback_;
  }
  // No lock is held here, so the callback may call any manager operation.
  if (callback && !collected.empty()) callback(std::move(collected));
}

void DeviceMonitor::run() {
  // Ticks fall at start + k * interval. Ticks that fall while a collection
  // or the callback runs are not queued: one pending tick starts the next
  // collection at once, the others are dropped.
  base::Clock::time_point next = base::Clock::now() + interval_;
  while (ctx_.WaitFor(next - base::Clock::now())) {
    try {
      tick();
    } catch (const std::exception& e) {
      manager_->log_.Error("Device monitor tick failed", {{"panicValue", e.what()}});
    } catch (...) {
      manager_->log_.Error("Device monitor tick failed", {{"panicValue", "unknown exception"}});
    }
    next += interval_;
    const base::Clock::time_point now = base::Clock::now();
    if (next < now) next += ((now - next) / interval_) * interval_;
  }
}

void EmulatorDeviceManager::StartMonitoring(MonitoringCallback callback, std::chrono::nanoseconds interval) {
  if (interval <= std::chrono::nanoseconds::zero()) {
    log_.Warn(
        "Monitoring interval must be positive, using the default",
        {{"interval", base::FormatDuration(interval)}, {"default", base::FormatDuration(kDefaultMonitoringInterval)}});
    interval = kDefaultMonitoringInterval;
  }
  log_.Info("Starting device monitoring",
            {{"interval", base::FormatDuration(interval)}, {"hasCallback", static_cast<bool>(callback)}});
  {
    std::lock_guard lock(monitorMu_);
    if (monitor_) monitor_->Stop();
    monitor_ = NewDeviceMonitor(this, std::move(callback), interval);
    monitor_->Start();
  }
  log_.Info("Device monitoring started");
}

void EmulatorDeviceManager::StopMonitoring() {
  log_.Info("Stopping device monitoring");
  std::lock_guard lock(monitorMu_);
  if (!monitor_) {
    log_.Debug("Stop monitoring request ignored - no active monitor");
    return;
  }
  monitor_->Stop();
  monitor_.reset();
  log_.Info("Device monitoring stopped");
}

}  // namespace macro
